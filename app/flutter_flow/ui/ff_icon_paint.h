#pragma once
// How the toolkit draws an icon glyph.

#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QColor>
#include <QRectF>

class QPainter;

// Whether the glyph points along the reading direction (arrows back and forward, send, reply,
// chevrons, ...): a right-to-left layout draws such a glyph mirrored, so "send" points away from
// the text it sends and "back" towards the start side.
bool ffIconHasDirection(const FFIconData& icon);

// Draws the glyph at `pixelSize` centred in `rect`, mirrored in a right-to-left layout when it
// has a direction. Every icon the toolkit draws goes through here.
void paintFFIcon(QPainter& painter, const QRectF& rect, const FFIconData& icon, double pixelSize,
                 const QColor& color, Qt::LayoutDirection direction);
