/*
 * Builds the answer view's Look from the theme's body style and the palette: a body, a monospace
 * and six heading fonts, each with a whole-pixel line pitch and a baseline inside it, average
 * character widths, and colours. The other functions only read a Look: a span's style bits become
 * a character format, a block's kind picks its font and pitch, and its list and quote nesting
 * gives its horizontal extent.
 */
#include "components/prompt_window/answer_look.h"

#include "flutter_flow/flutter_flow_theme.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPalette>

#include <cmath>

namespace answer_view_detail {

using answer_blocks::Block;
using answer_blocks::Kind;
using answer_blocks::Strong;

// A font sized in points reports no pixel size of its own, so the resolved size is read from
// QFontInfo instead.
int pixelSizeOf(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

namespace {

// The style's line height in whole pixels, and where the baseline of the font's own line sits in
// it (the spare height shared above and below, as every label of the screens sets its lines).
void pitchOf(const QFont& font, double lineHeight, int& pitch, double& baseline) {
    const QFontMetricsF metrics(font);
    const double natural = std::ceil(metrics.ascent() + metrics.descent());
    // The pitch never drops below the font's own ascent plus descent, so a small line height
    // cannot make lines overlap.
    pitch = int(std::max(natural, std::round(lineHeight * pixelSizeOf(font))));
    // E.g. ascent 11.2, descent 3.1, 14 px at 1.5: natural 15, pitch 21, baseline floor(3) + 12 =
    // 15.
    baseline = std::floor((pitch - natural) / 2) + std::ceil(metrics.ascent());
}

} // namespace

Look lookOf(const FlutterFlowTheme& theme, const QPalette& palette) {
    Look look;
    const TextStyle style = theme.bodyMedium();
    // A style without a line height is set at 1.5 times its pixel size.
    const double lineHeight = style.lineHeight.value_or(1.5);
    look.body = style.toFont();
    pitchOf(look.body, lineHeight, look.pitch, look.baseline);
    look.averageChar = QFontMetricsF(look.body).averageCharWidth();
    look.mono = QFont(QStringLiteral("monospace"));
    look.mono.setStyleHint(QFont::Monospace);
    look.mono.setFixedPitch(true);
    // Code shows emoji too, in colour. The system's monospace face goes first by its own name:
    // a list is not resolved as an alias, and the emoji face would then draw the digits.
    look.mono.setFamilies(QStringList{QFontInfo(look.mono).family()} + FlutterFlowTheme::emojiFamilies());
    // Code is one pixel smaller than the body text, but never under 8 pixels.
    look.mono.setPixelSize(qMax(8, pixelSizeOf(look.body) - 1));
    pitchOf(look.mono, lineHeight, look.codePitch, look.codeBaseline);
    look.averageCode = QFontMetricsF(look.mono).averageCharWidth();
    for (size_t i = 0; i < look.heading.size(); ++i) {
        QFont font = look.body;
        // E.g. a 14 px body gives a 22 px first heading (1.6); levels 5 and 6 keep the body size
        // and differ only by bold weight.
        font.setPixelSize(int(std::round(pixelSizeOf(look.body) * kHeadingScale[i])));
        font.setWeight(QFont::Bold);
        look.heading[i] = font;
        pitchOf(font, lineHeight, look.headingPitch[i], look.headingBaseline[i]);
        look.averageHeading[i] = QFontMetricsF(font).averageCharWidth();
    }
    look.text = theme.primaryText();
    look.muted = theme.secondaryText();
    look.link = QColor::fromRgba(kLinkColour);
    look.rule = theme.alternate();
    look.codeBack = theme.primaryBackground();
    // The Active group's colours are used whatever the window's state.
    look.highlight = palette.color(QPalette::Active, QPalette::Highlight);
    look.highlightedText = palette.color(QPalette::Active, QPalette::HighlightedText);
    return look;
}

Qt::LayoutDirection directionOf(Strong strong, Qt::LayoutDirection page) {
    // A block with no strong letter of its own follows the page's direction.
    return strong == Strong::LeftToRight   ? Qt::LeftToRight
           : strong == Strong::RightToLeft ? Qt::RightToLeft
                                           : page;
}

QTextCharFormat formatOf(std::uint8_t style, const Look& look) {
    QTextCharFormat format;
    if (style & answer_blocks::Bold) {
        format.setFontWeight(QFont::Bold);
    }
    if (style & answer_blocks::Italic) {
        format.setFontItalic(true);
    }
    if (style & answer_blocks::Code) {
        format.setFontFamilies(look.mono.families());
        format.setFontFixedPitch(true);
        format.setFontStyleHint(QFont::Monospace);
    }
    if (style & answer_blocks::Strike) {
        format.setFontStrikeOut(true);
    }
    if (style & answer_blocks::Link) {
        format.setForeground(QColor::fromRgba(kLinkColour));
        format.setFontUnderline(true);
    }
    if (style & answer_blocks::Muted) {
        format.setFontItalic(true);
    }
    return format;
}

const QFont& fontOf(const Look& look, const Block& b) {
    // Heading levels count from 1, so level 1 reads index 0.
    return b.kind == Kind::Heading ? look.heading[size_t(b.level - 1)]
           : b.kind == Kind::Code  ? look.mono
                                   : look.body;
}

int pitchOf(const Look& look, const Block& b) {
    return b.kind == Kind::Heading ? look.headingPitch[size_t(b.level - 1)]
           : b.kind == Kind::Code  ? look.codePitch
                                   : look.pitch;
}

void extentOf(const Block& b, Qt::LayoutDirection direction, int viewWidth, int& left, int& right) {
    // E.g. depth 2, one quote, width 600, left to right: lead 92 and trail 12 give 92..588; right
    // to left gives 12..508.
    const int lead = b.depth * kListIndent + b.quote * kQuoteIndent;
    const int trail = b.quote * kQuoteIndent;
    left = direction == Qt::LeftToRight ? lead : trail;
    right = viewWidth - (direction == Qt::LeftToRight ? trail : lead);
    // A block nested past the view's width still gets 20 pixels, even if this runs past the view's
    // right edge.
    if (right - left < 20) {
        right = left + 20;
    }
}

} // namespace answer_view_detail
