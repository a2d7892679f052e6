#pragma once
// How an answer's text looks: its fonts, line pitches and colours, the room each block takes
// beside its text, and how an inline style is set. Everything the layouts and the height
// estimates of the answer view are made from.

#include "components/prompt_window/answer_blocks.h"

#include <QColor>
#include <QFont>
#include <QTextCharFormat>

#include <array>

class FlutterFlowTheme;
class QPalette;

namespace answer_view_detail {

constexpr int kListIndent = 40;  // per enclosing list, on the reading start side
constexpr int kQuoteIndent = 12; // per enclosing quote, on both sides
constexpr int kCodePadX = 10;    // code text inside its band
constexpr int kCodePadY = 6;
constexpr int kCellPadX = 8;
constexpr int kCellPadY = 4;
constexpr int kRuleHeight = 9;
constexpr QRgb kLinkColour = 0xFF4791EC; // the same in both themes
constexpr std::array<double, 6> kHeadingScale{1.6, 1.4, 1.2, 1.07, 1.0, 1.0};

// What a block's estimated height is made of: the look's average character widths and pitches.
struct Metrics {
    double averageChar = 7;
    double averageCode = 8;
    std::array<double, 6> averageHeading{};
    int pitch = 21;
    int codePitch = 20;
    std::array<int, 6> headingPitch{};
    bool operator==(const Metrics&) const = default;
};

// The fonts, line pitches and colours of the answer's text.
struct Look {
    QFont body;
    QFont mono;
    std::array<QFont, 6> heading;
    int pitch = 21;
    double baseline = 15;
    int codePitch = 20;
    double codeBaseline = 14;
    std::array<int, 6> headingPitch{};
    std::array<double, 6> headingBaseline{};
    double averageChar = 7;
    double averageCode = 8;
    std::array<double, 6> averageHeading{};
    QColor text;
    QColor muted;
    QColor link;
    QColor rule;
    QColor codeBack;
    QColor highlight;
    QColor highlightedText;

    Metrics metrics() const {
        return {averageChar, averageCode, averageHeading, pitch, codePitch, headingPitch};
    }
    // Whether text is set the same in both looks: the same fonts and pitches (colours aside,
    // which are put on at paint).
    bool setsTextAs(const Look& other) const {
        return body == other.body && mono == other.mono && heading == other.heading &&
               metrics() == other.metrics() && baseline == other.baseline &&
               codeBaseline == other.codeBaseline && headingBaseline == other.headingBaseline;
    }
};

int pixelSizeOf(const QFont& font);

Look lookOf(const FlutterFlowTheme& theme, const QPalette& palette);

Qt::LayoutDirection directionOf(answer_blocks::Strong strong, Qt::LayoutDirection page);

// How a span's text is set. The theme's colours are not part of it (a code span's band and a
// picture's muted description are put on at paint): a change of theme then lays nothing out
// again, where it shaped every text on screen anew.
QTextCharFormat formatOf(std::uint8_t style, const Look& look);

// The font and line pitch of a block's text.
const QFont& fontOf(const Look& look, const answer_blocks::Block& b);
int pitchOf(const Look& look, const answer_blocks::Block& b);

// The reading start and end of a block's text within the view's width.
void extentOf(const answer_blocks::Block& b, Qt::LayoutDirection direction, int viewWidth, int& left,
              int& right);

} // namespace answer_view_detail
