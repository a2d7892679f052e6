#include "flutter_flow/ui/ff_icon_paint.h"

#include <QFont>
#include <QPainter>
#include <QSet>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

bool ffIconHasDirection(const FFIconData& icon) {
    if (icon.fontFamily != FFIconData{}.fontFamily) {
        return false;
    }
    // The Material glyphs whose drawing points along the reading direction.
    static const QSet<char32_t> directional{
        0xe5c4, 0xe5c8, 0xe5e0, 0xe5e1, 0xe2ea, 0xe5de, 0xe5df, 0xe941, // arrow back/forward, left/right
        0xe5cb, 0xe5cc, 0xe314, 0xe315, 0xe408, 0xe409, 0xe5dc, 0xe5dd, // chevrons, page steps
        0xe163, 0xe15e, 0xe15f, 0xe154, 0xe15a, 0xe166,                 // send, reply, forward, redo, undo
        0xe14a, 0xe317, 0xe7f5, 0xe879, 0xe9ba, 0xea77, 0xe890,         // backspace, tab, exit, log out/in
        0xe89e, 0xe895, 0xe0b2, 0xe0b5, 0xe8e4, 0xe8e3, 0xe8e5, 0xe6e1, // open in new, calls, trends
        0xe896, 0xe241, 0xe23d, 0xe23e, 0xe25b, 0xe261, 0xe164, 0xe8d2, // lists, indents, wrap, sort
        0xe8de, 0xe8ef, 0xe892, 0xe893, 0xe937, 0xe839, 0xe887, 0xe8fd, // labels, star half, help
        0xe03b, 0xe03d, 0xe06f, 0xe16a, 0xe616,                         // playlist, note, next week
    };
    return directional.contains(icon.codePoint);
}

namespace {

// A glyph laid out as QPainter::drawText lays out one line (its line at the top, as wide as its
// advance), once per font and size: drawing text through the painter shaped it at every paint,
// and a page draws dozens of icons.
struct IconGlyph {
    QTextLayout layout;
    double advance = 0;
    double height = 0;
};

const IconGlyph& iconGlyph(const FFIconData& icon, int pixelSize) {
    // Never destroyed: its layouts hold font engines, which must not be let go after the
    // application has taken the font system down at exit.
    static auto& cache = *new std::map<std::tuple<QString, int, char32_t>, std::unique_ptr<IconGlyph>>;
    const auto key = std::make_tuple(icon.fontFamily, pixelSize, icon.codePoint);
    if (const auto found = cache.find(key); found != cache.end()) {
        return *found->second;
    }
    if (cache.size() > 512) {
        cache.clear();
    }
    QFont font(icon.fontFamily);
    font.setPixelSize(pixelSize);
    auto glyph = std::make_unique<IconGlyph>();
    glyph->layout.setText(QString::fromUcs4(&icon.codePoint, 1));
    glyph->layout.setFont(font);
    glyph->layout.setCacheEnabled(true);
    glyph->layout.beginLayout();
    QTextLine line = glyph->layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
    }
    glyph->layout.endLayout();
    if (line.isValid()) {
        glyph->advance = line.horizontalAdvance();
        glyph->height = line.ascent() + line.descent();
    }
    return *cache.emplace(key, std::move(glyph)).first->second;
}

} // namespace

void paintFFIcon(QPainter& painter, const QRectF& rect, const FFIconData& icon, double pixelSize,
                 const QColor& color, Qt::LayoutDirection direction) {
    const IconGlyph& glyph = iconGlyph(icon, std::max(1, static_cast<int>(std::lround(pixelSize))));
    painter.save();
    painter.setPen(color);
    if (direction == Qt::RightToLeft && ffIconHasDirection(icon)) {
        const double axis = rect.center().x();
        painter.translate(2 * axis, 0);
        painter.scale(-1, 1);
    }
    // Centred in the box as drawText(rect, Qt::AlignCenter, ...) centres it.
    glyph.layout.draw(&painter, QPointF(rect.x() + (rect.width() - glyph.advance) / 2,
                                        rect.y() + (rect.height() - glyph.height) / 2));
    painter.restore();
}
