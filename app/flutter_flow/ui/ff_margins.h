#pragma once
// Margins by side of reading. Qt's layouts and widgets take margins as left and right and never
// mirror them, so a margin written for English stood on the wrong side in Arabic (a row's inset
// at the far end, a page half's gutter against the other half). These keep a layout's (or a
// widget's own contents) margins as start and end and put them on the right sides again whenever
// the reading direction changes.

#include "flutter_flow/ui/flutter_flow_widgets.h"

class QLayout;
class QWidget;

// `layout`'s margins from start, top, end and bottom, now and after every change of direction.
void setDirectionalMargins(QLayout* layout, const EdgeInsets& insets);
// The same for a widget's own contents margins (a label's inset).
void setDirectionalContentsMargins(QWidget* widget, const EdgeInsets& insets);
