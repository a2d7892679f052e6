#include "components/prompt_window/answer_markdown_view.h"

#include "components/prompt_window/answer_blocks.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/flutter_flow_util.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_turn_queue.h"
#include "flutter_flow/ui/flutter_flow_ui_util.h"
#include "flutter_flow/work_pool.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <list>
#include <utility>

using namespace std::chrono_literals;
using answer_blocks::Answer;
using answer_blocks::Block;
using answer_blocks::Cell;
using answer_blocks::Kind;
using answer_blocks::Marker;
using answer_blocks::Span;
using answer_blocks::Strong;

namespace answer_view_detail {

AnswerMarkdownView::LinkLauncher& linkLauncher() {
    static AnswerMarkdownView::LinkLauncher launcher;
    return launcher;
}

quint64 buildsStarted = 0;

constexpr int kListIndent = 40;  // per enclosing list, on the reading start side
constexpr int kQuoteIndent = 12; // per enclosing quote, on both sides
constexpr int kCodePadX = 10;    // code text inside its band
constexpr int kCodePadY = 6;
constexpr int kCellPadX = 8;
constexpr int kCellPadY = 4;
constexpr int kRuleHeight = 9;
constexpr QRgb kLinkColour = 0xFF4791EC; // the same in both themes
// Blocks kept laid out: those near the view and the last ones used, no more.
constexpr int kKeptLayouts = 400;
// How far beyond the visible part blocks are laid out ahead, in view heights.
constexpr double kAhead = 1.0;
constexpr std::array<double, 6> kHeadingScale{1.6, 1.4, 1.2, 1.07, 1.0, 1.0};

// Sums of block heights with a block's height changed and the block at a height found, both in
// log n: a 5 MB answer has a hundred thousand blocks, and a scroll asks for one.
class HeightIndex {
public:
    void reset(const std::vector<int>& heights) {
        n_ = int(heights.size());
        tree_.assign(size_t(n_) + 1, 0);
        for (int i = 1; i <= n_; ++i) {
            tree_[size_t(i)] += heights[size_t(i - 1)];
            const int parent = i + (i & -i);
            if (parent <= n_) {
                tree_[size_t(parent)] += tree_[size_t(i)];
            }
        }
        top_ = 1;
        while (top_ * 2 <= n_) {
            top_ *= 2;
        }
    }
    void add(int index, int delta) {
        for (int k = index + 1; k <= n_; k += k & -k) {
            tree_[size_t(k)] += delta;
        }
    }
    // The heights of the blocks before `index`.
    int before(int index) const {
        int sum = 0;
        for (int k = index; k > 0; k -= k & -k) {
            sum += tree_[size_t(k)];
        }
        return sum;
    }
    int total() const { return before(n_); }
    // The block at height y (the first above 0, the last past the end); -1 without blocks.
    int at(int y) const {
        if (n_ == 0) {
            return -1;
        }
        int pos = 0;
        int rest = qMax(0, y);
        for (int step = top_; step > 0; step /= 2) {
            if (pos + step <= n_ && tree_[size_t(pos + step)] <= rest) {
                pos += step;
                rest -= tree_[size_t(pos)];
            }
        }
        return qMin(pos, n_ - 1);
    }

private:
    std::vector<int> tree_;
    int n_ = 0;
    int top_ = 1;
};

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

int pixelSizeOf(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

// The style's line height in whole pixels, and where the baseline of the font's own line sits in
// it (the spare height shared above and below, as every label of the screens sets its lines).
void pitchOf(const QFont& font, double lineHeight, int& pitch, double& baseline) {
    const QFontMetricsF metrics(font);
    const double natural = std::ceil(metrics.ascent() + metrics.descent());
    pitch = int(std::max(natural, std::round(lineHeight * pixelSizeOf(font))));
    baseline = std::floor((pitch - natural) / 2) + std::ceil(metrics.ascent());
}

Look lookOf(const FlutterFlowTheme& theme, const QPalette& palette) {
    Look look;
    const TextStyle style = theme.bodyMedium();
    const double lineHeight = style.lineHeight.value_or(1.5);
    look.body = style.toFont();
    pitchOf(look.body, lineHeight, look.pitch, look.baseline);
    look.averageChar = QFontMetricsF(look.body).averageCharWidth();
    look.mono = QFont(QStringLiteral("monospace"));
    look.mono.setStyleHint(QFont::Monospace);
    look.mono.setFixedPitch(true);
    look.mono.setPixelSize(qMax(8, pixelSizeOf(look.body) - 1));
    pitchOf(look.mono, lineHeight, look.codePitch, look.codeBaseline);
    look.averageCode = QFontMetricsF(look.mono).averageCharWidth();
    for (size_t i = 0; i < look.heading.size(); ++i) {
        QFont font = look.body;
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
    look.highlight = palette.color(QPalette::Active, QPalette::Highlight);
    look.highlightedText = palette.color(QPalette::Active, QPalette::HighlightedText);
    return look;
}

Qt::LayoutDirection directionOf(Strong strong, Qt::LayoutDirection page) {
    return strong == Strong::LeftToRight   ? Qt::LeftToRight
           : strong == Strong::RightToLeft ? Qt::RightToLeft
                                           : page;
}

// How a span's text is set. The theme's colours are not part of it (a code span's band and a
// picture's muted description are put on at paint): a change of theme then lays nothing out
// again, where it shaped every text on screen anew.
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

// One text of a block (a paragraph, a heading, a code block, a table cell) laid out: lines the
// pitch apart, each baseline where the base font puts it.
struct LaidText {
    QTextLayout layout;
    int base = 0;   // its first character in the answer's text
    QPointF origin; // in the block
    int pitch = 0;
    double baseline = 0;
    std::vector<QRectF> codeBands;          // behind code spans, in the text's coordinates
    std::vector<std::pair<int, int>> muted; // picture descriptions: [start, end) in the text
    bool links = false;                     // spans of their own colour
    int lines() const { return layout.lineCount(); }
    int height() const { return lines() * pitch; }
};

// The boxes behind [from, to) of a laid text, one per stretch on each line: the characters'
// own edges, so a run of another direction inside the line is boxed where it stands.
void addBands(const QTextLayout& layout, int from, int to, std::vector<QRectF>& bands) {
    for (int k = 0; k < layout.lineCount(); ++k) {
        const QTextLine line = layout.lineAt(k);
        const int s = qMax(from, line.textStart());
        const int e = qMin(to, line.textStart() + line.textLength());
        std::vector<std::pair<double, double>> boxes;
        for (int i = s; i < e; ++i) {
            const double a = line.cursorToX(i, QTextLine::Leading);
            const double b = line.cursorToX(i, QTextLine::Trailing);
            boxes.emplace_back(std::min(a, b), std::max(a, b));
        }
        std::sort(boxes.begin(), boxes.end());
        for (size_t i = 0; i < boxes.size();) {
            double left = boxes[i].first;
            double right = boxes[i].second;
            for (++i; i < boxes.size() && boxes[i].first <= right + 0.5; ++i) {
                right = std::max(right, boxes[i].second);
            }
            if (right > left) {
                bands.emplace_back(left, line.y(), right - left, line.height());
            }
        }
    }
}

void layText(LaidText& laid, const Answer& answer, int start, int length, int firstSpan, int spanCount,
             const QFont& font, bool arabic, const Look& look, Qt::LayoutDirection direction,
             Qt::Alignment align, double width, QTextOption::WrapMode wrap, int pitch, double baseline) {
    laid.base = start;
    laid.pitch = pitch;
    laid.baseline = baseline;
    QString text = answer.text.mid(start, length);
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    laid.layout.setText(text);
    // An answer line that shows Arabic is set in the Arabic faces first (digits share the
    // Arabic words' baseline); the pitch and the baseline stay the style's.
    laid.layout.setFont(arabic ? fontForText(font, text) : font);
    // A text layout aligns absolutely: the reading start of a right-to-left text is its right.
    Qt::Alignment visual = align & ~Qt::AlignAbsolute;
    if (!(align & Qt::AlignAbsolute) && direction == Qt::RightToLeft) {
        if (align & Qt::AlignLeft) {
            visual = (visual & ~Qt::AlignLeft) | Qt::AlignRight;
        } else if (align & Qt::AlignRight) {
            visual = (visual & ~Qt::AlignRight) | Qt::AlignLeft;
        }
    }
    QTextOption option(visual);
    option.setTextDirection(direction);
    option.setWrapMode(wrap);
    laid.layout.setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    for (int i = firstSpan; i < firstSpan + spanCount; ++i) {
        const Span& span = answer.spans[size_t(i)];
        formats.append({span.start - start, span.length, formatOf(span.style, look)});
    }
    laid.layout.setFormats(formats);
    // A layout frees its shaped glyphs at its end unless told to keep them: every paint, caret
    // and point of the block then shaped its text again (half of painting a screen of answer).
    laid.layout.setCacheEnabled(true);
    laid.layout.beginLayout();
    int line = 0;
    while (true) {
        QTextLine next = laid.layout.createLine();
        if (!next.isValid()) {
            break;
        }
        next.setLineWidth(qMax(1.0, width));
        next.setPosition(QPointF(0, line * pitch + baseline - next.ascent()));
        ++line;
    }
    laid.layout.endLayout();
    laid.codeBands.clear();
    laid.muted.clear();
    laid.links = false;
    for (int i = firstSpan; i < firstSpan + spanCount; ++i) {
        const Span& span = answer.spans[size_t(i)];
        laid.links = laid.links || (span.style & answer_blocks::Link);
        if (span.style & answer_blocks::Code) {
            addBands(laid.layout, span.start - start, span.start - start + span.length, laid.codeBands);
        }
        if (span.style & answer_blocks::Muted) {
            laid.muted.emplace_back(span.start - start, span.start - start + span.length);
        }
    }
}

// A block laid out at a width.
struct Laid {
    int width = -1;
    quint64 look = 0;
    // A block without a letter of its own direction reads in the page's: laid out for this one.
    bool followsPage = false;
    Qt::LayoutDirection page = Qt::LeftToRight;
    int height = 0; // with its margins
    Qt::LayoutDirection direction = Qt::LeftToRight;
    std::unique_ptr<LaidText> text;               // paragraph, heading, code
    std::vector<std::unique_ptr<LaidText>> cells; // tables, row by row
    std::vector<QRect> cellBoxes;                 // in the block
    QRect band;                                   // code band, table box, rule line
    int headerBottom = 0;                         // tables: the header row's bottom
    std::vector<int> rowLines;                    // tables: the rule under each row
    std::vector<int> columnLines;                 // tables: the rule after each column
    quint64 used = 0;
};

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c.isMark();
}

// The reading start and end of a block's text within the view's width.
void extentOf(const Block& b, Qt::LayoutDirection direction, int viewWidth, int& left, int& right) {
    const int lead = b.depth * kListIndent + b.quote * kQuoteIndent;
    const int trail = b.quote * kQuoteIndent;
    left = direction == Qt::LeftToRight ? lead : trail;
    right = viewWidth - (direction == Qt::LeftToRight ? trail : lead);
    if (right - left < 20) {
        right = left + 20;
    }
}

// A block's height from its length, without laying it out.
int estimateOf(const Answer& answer, const Block& b, const Metrics& m, int viewWidth) {
    int left = 0;
    int right = 0;
    extentOf(b, Qt::LeftToRight, viewWidth, left, right);
    const double room = right - left;
    int content = 0;
    switch (b.kind) {
    case Kind::Paragraph:
        content = qMax(1, int(std::ceil(b.length * m.averageChar / room))) * m.pitch;
        break;
    case Kind::Heading: {
        const size_t level = size_t(b.level - 1);
        content = qMax(1, int(std::ceil(b.length * m.averageHeading[level] / room))) * m.headingPitch[level];
        break;
    }
    case Kind::Code: {
        // Code keeps its lines: count them (a code block is short next to the answer).
        const QStringView code = QStringView(answer.text).mid(b.start, b.length);
        const int lines = int(code.count(QLatin1Char('\n'))) + 1;
        const double wraps = b.length * m.averageCode / qMax(1.0, room - 2 * kCodePadX);
        content = qMax(lines, int(std::ceil(wraps))) * m.codePitch + 2 * kCodePadY;
        break;
    }
    case Kind::Table:
        content = b.rows * (m.pitch + 2 * kCellPadY + 1) + 1;
        break;
    case Kind::Rule:
        content = kRuleHeight;
        break;
    }
    return b.marginTop + content + b.marginBottom;
}

// Every block's estimated height at one width, and their sums. Made on the work pool: a walk
// over a 5 MB answer's blocks (and the pages of its arrays, each a fault the first time it is
// touched) took milliseconds of the UI thread at every new width, theme or direction.
struct Estimates {
    std::shared_ptr<const Answer> answer; // the text they are for
    int width = -1;
    Metrics metrics;
    std::vector<int> heights;
    HeightIndex index;
};

Estimates estimateAll(std::shared_ptr<const Answer> answer, const Metrics& metrics, int width) {
    Estimates e;
    e.width = width;
    e.metrics = metrics;
    e.heights.resize(answer->blocks.size());
    for (size_t i = 0; i < answer->blocks.size(); ++i) {
        e.heights[i] = estimateOf(*answer, answer->blocks[i], metrics, width);
    }
    e.answer = std::move(answer);
    e.index.reset(e.heights);
    return e;
}

// Lets go of what `value` holds on the work pool: the arrays of a long answer are megabytes,
// and handing their pages back is the kernel's work on the thread that frees them.
template <typename T> void releaseOffThread(T&& value) {
    auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
    solvane::startOnWorkPool([held]() mutable { held.reset(); }, solvane::WorkOrder::Display);
}

} // namespace answer_view_detail

using namespace answer_view_detail;

struct AnswerMarkdownView::Impl {
    QString markdown;
    QString shown;
    quint64 wantedGeneration = 0;
    quint64 shownGeneration = 0;
    quint64 buildingGeneration = 0;
    bool waitsForShow = false;
    int expectedWidth = 0;
    bool resized = false;

    std::shared_ptr<const Answer> answer = std::make_shared<Answer>();
    // The heights of the blocks: laid out ones their own, the others their estimates, made at
    // `estimates.width` (or at an earlier width until the estimates for this one arrive).
    Estimates estimates;
    std::vector<int>& heights = estimates.heights;
    HeightIndex& index = estimates.index;
    // Estimates being made for (width, metrics); one job per view at a time.
    bool estimating = false;
    std::unordered_map<int, std::unique_ptr<Laid>> laid; // the blocks that hold a layout
    int laidAt = -1;                                     // the width the view was last laid out at
    quint64 lookGeneration = 1;
    quint64 useClock = 0;
    Look look;
    Qt::LayoutDirection page = Qt::LeftToRight;

    int anchor = 0;
    int position = 0;
    bool dragging = false;
    bool pressed = false;
    QString pressedLink;
    QPoint pressPoint;

    QPointer<QScrollArea> body;
    bool adjusting = false;
    bool aheadQueued = false;

    int width(const AnswerMarkdownView* view) const {
        return qMax(1, resized || expectedWidth <= 0 ? view->width() : expectedWidth);
    }
    int blocks() const { return int(answer->blocks.size()); }
    int top(int block) const { return index.before(block); }

    Qt::LayoutDirection directionOf(const Block& b) const { return ::directionOf(b.strong, page); }

    void extent(const Block& b, Qt::LayoutDirection direction, int viewWidth, int& left, int& right) const {
        extentOf(b, direction, viewWidth, left, right);
    }

    const QFont& fontOf(const Block& b) const {
        return b.kind == Kind::Heading ? look.heading[size_t(b.level - 1)]
               : b.kind == Kind::Code  ? look.mono
                                       : look.body;
    }
    int pitchOf(const Block& b) const {
        return b.kind == Kind::Heading ? look.headingPitch[size_t(b.level - 1)]
               : b.kind == Kind::Code  ? look.codePitch
                                       : look.pitch;
    }

    // Whether a layout is that of block `b` at this width, look and page.
    bool current(const Laid& l, int viewWidth) const {
        return l.width == viewWidth && l.look == lookGeneration && (!l.followsPage || l.page == page);
    }
    Laid* laidOf(int i) const {
        const auto it = laid.find(i);
        return it == laid.end() ? nullptr : it->second.get();
    }

    // Whether the estimates are those of this text at this width and look.
    bool estimatesCurrent(int viewWidth) const {
        return estimates.answer == answer && estimates.width == viewWidth &&
               estimates.metrics == look.metrics();
    }

    // Takes estimates made for the current text (at any width): laid-out blocks keep their own
    // heights.
    void takeEstimates(Estimates&& made, int viewWidth) {
        std::swap(estimates, made);
        for (const auto& [i, l] : laid) {
            if (current(*l, viewWidth) && heights[size_t(i)] != l->height) {
                index.add(i, l->height - heights[size_t(i)]);
                heights[size_t(i)] = l->height;
            }
        }
        releaseOffThread(std::move(made));
    }

    // Lays block i out at the view's width unless it is; returns its height.
    Laid& layOut(int i, int viewWidth) {
        std::unique_ptr<Laid>& slot = laid[i];
        if (slot && current(*slot, viewWidth)) {
            slot->used = ++useClock;
            return *slot;
        }
        slot = std::make_unique<Laid>();
        Laid& l = *slot;
        l.width = viewWidth;
        l.look = lookGeneration;
        l.used = ++useClock;
        const Block& b = answer->blocks[size_t(i)];
        l.followsPage = b.strong == Strong::None;
        l.page = page;
        l.direction = directionOf(b);
        int left = 0;
        int right = 0;
        extent(b, l.direction, viewWidth, left, right);
        int content = 0;
        switch (b.kind) {
        case Kind::Paragraph:
        case Kind::Heading: {
            l.text = std::make_unique<LaidText>();
            const int level = b.kind == Kind::Heading ? b.level - 1 : -1;
            layText(*l.text, *answer, b.start, b.length, b.firstSpan, b.spanCount, fontOf(b), b.arabic, look,
                    l.direction, Qt::AlignLeft, right - left, QTextOption::WrapAtWordBoundaryOrAnywhere,
                    pitchOf(b), level >= 0 ? look.headingBaseline[size_t(level)] : look.baseline);
            l.text->origin = QPointF(left, b.marginTop);
            content = qMax(1, l.text->lines()) * l.text->pitch;
            break;
        }
        case Kind::Code: {
            l.text = std::make_unique<LaidText>();
            layText(*l.text, *answer, b.start, b.length, b.firstSpan, b.spanCount, look.mono, b.arabic, look,
                    l.direction, Qt::AlignLeft, right - left - 2 * kCodePadX,
                    QTextOption::WrapAtWordBoundaryOrAnywhere, look.codePitch, look.codeBaseline);
            l.text->origin = QPointF(left + kCodePadX, b.marginTop + kCodePadY);
            content = qMax(1, l.text->lines()) * look.codePitch + 2 * kCodePadY;
            l.band = QRect(left, b.marginTop, right - left, content);
            break;
        }
        case Kind::Rule:
            content = kRuleHeight;
            l.band = QRect(left, b.marginTop + kRuleHeight / 2, right - left, 1);
            break;
        case Kind::Table:
            content = layTable(l, b, left, right);
            break;
        }
        l.height = b.marginTop + content + b.marginBottom;
        if (heights[size_t(i)] != l.height) {
            index.add(i, l.height - heights[size_t(i)]);
            heights[size_t(i)] = l.height;
        }
        return l;
    }

    // A table's columns as wide as their widest cell when they all fit, else shared out by how
    // much each wants beyond its longest word; rows as tall as their tallest cell.
    int layTable(Laid& l, const Block& b, int left, int right) {
        const int rows = b.rows;
        const int columns = b.columns;
        const int cellCount = rows * columns;
        std::vector<double> natural(size_t(columns), 0);
        std::vector<double> least(size_t(columns), 0);
        l.cells.resize(size_t(cellCount));
        for (int c = 0; c < cellCount; ++c) {
            const Cell& cell = answer->cells[size_t(b.firstCell + c)];
            auto text = std::make_unique<LaidText>();
            layText(*text, *answer, cell.start, cell.length, cell.firstSpan, cell.spanCount, look.body,
                    cell.arabic, look, ::directionOf(cell.strong, l.direction),
                    Qt::AlignLeft | Qt::AlignAbsolute, 1e6, QTextOption::WordWrap, look.pitch, look.baseline);
            const size_t column = size_t(c % columns);
            natural[column] = std::max(natural[column], std::ceil(text->layout.maximumWidth()));
            least[column] = std::max(least[column], std::ceil(text->layout.minimumWidth()));
            l.cells[size_t(c)] = std::move(text);
        }
        const double chrome = (columns + 1) + columns * 2 * kCellPadX;
        const double room = std::max(1.0, right - left - chrome);
        double wantAll = 0;
        double leastAll = 0;
        for (int c = 0; c < columns; ++c) {
            wantAll += natural[size_t(c)];
            leastAll += least[size_t(c)];
        }
        std::vector<int> widths(size_t(columns), 0);
        for (int c = 0; c < columns; ++c) {
            double w = natural[size_t(c)];
            if (wantAll > room) {
                const double spare = std::max(0.0, room - leastAll);
                const double wanted = std::max(1e-9, wantAll - leastAll);
                w = least[size_t(c)] + spare * (natural[size_t(c)] - least[size_t(c)]) / wanted;
            }
            widths[size_t(c)] = std::max(1, int(std::floor(w)));
        }
        // A cell of one line that fits its column keeps that layout, moved to its place in the
        // column (most tables); the others are laid out again at their column's width.
        std::vector<double> shifts(size_t(cellCount), 0);
        for (int c = 0; c < cellCount; ++c) {
            const Cell& cell = answer->cells[size_t(b.firstCell + c)];
            const int width = widths[size_t(c % columns)];
            const Qt::LayoutDirection direction = ::directionOf(cell.strong, l.direction);
            // A header cell without an alignment of its own is centred, as a table head reads.
            const bool centred = cell.align == 1 || (cell.align == 0 && cell.header);
            const bool atEnd = !centred && (cell.align == 2 || direction == Qt::RightToLeft);
            const LaidText& first = *l.cells[size_t(c)];
            const double wide = std::ceil(first.layout.maximumWidth());
            if (first.layout.lineCount() <= 1 && wide <= width) {
                shifts[size_t(c)] = centred ? std::floor((width - wide) / 2) : atEnd ? width - wide : 0;
                continue;
            }
            const Qt::Alignment align = centred           ? Qt::AlignHCenter
                                        : cell.align == 2 ? Qt::AlignRight | Qt::AlignAbsolute
                                                          : Qt::AlignLeft;
            auto text = std::make_unique<LaidText>();
            layText(*text, *answer, cell.start, cell.length, cell.firstSpan, cell.spanCount, look.body,
                    cell.arabic, look, direction, align, width, QTextOption::WrapAtWordBoundaryOrAnywhere,
                    look.pitch, look.baseline);
            l.cells[size_t(c)] = std::move(text);
        }
        int tableWidth = columns + 1;
        for (int w : widths) {
            tableWidth += w + 2 * kCellPadX;
        }
        const bool rightToLeft = l.direction == Qt::RightToLeft;
        const int x0 = rightToLeft ? right - tableWidth : left;
        const int y0 = b.marginTop;
        l.cellBoxes.resize(size_t(cellCount));
        l.rowLines.clear();
        l.columnLines.clear();
        int y = y0 + 1;
        for (int r = 0; r < rows; ++r) {
            int rowHeight = look.pitch;
            for (int c = 0; c < columns; ++c) {
                rowHeight = std::max(rowHeight, l.cells[size_t(r * columns + c)]->height());
            }
            rowHeight += 2 * kCellPadY;
            int x = x0 + 1;
            for (int k = 0; k < columns; ++k) {
                // Columns run from the table's reading start.
                const int c = rightToLeft ? columns - 1 - k : k;
                const int w = widths[size_t(c)] + 2 * kCellPadX;
                const QRect box(x, y, w, rowHeight);
                l.cellBoxes[size_t(r * columns + c)] = box;
                l.cells[size_t(r * columns + c)]->origin =
                    QPointF(x + kCellPadX + shifts[size_t(r * columns + c)], y + kCellPadY);
                if (r == 0) {
                    l.columnLines.push_back(x + w);
                }
                x += w + 1;
            }
            y += rowHeight;
            l.rowLines.push_back(y);
            if (answer->cells[size_t(b.firstCell + r * columns)].header) {
                l.headerBottom = y;
            }
            y += 1;
        }
        l.band = QRect(x0, y0, tableWidth, y - y0);
        return y - y0;
    }

    // Lets go of layouts beyond the kept number, the least recently used first, never those
    // in [keepFrom, keepTo].
    void trim(int keepFrom, int keepTo) {
        if (int(laid.size()) <= kKeptLayouts) {
            return;
        }
        std::vector<std::pair<quint64, int>> byUse;
        byUse.reserve(laid.size());
        for (const auto& [i, l] : laid) {
            byUse.emplace_back(l->used, i);
        }
        std::sort(byUse.begin(), byUse.end());
        for (size_t k = 0; int(laid.size()) > kKeptLayouts && k < byUse.size(); ++k) {
            const int victim = byUse[k].second;
            if (victim >= keepFrom && victim <= keepTo) {
                break;
            }
            laid.erase(victim);
        }
    }

    // Lets go of the layouts that are not those of this width, look and page.
    void dropStale(int viewWidth) {
        for (auto it = laid.begin(); it != laid.end();) {
            it = current(*it->second, viewWidth) ? std::next(it) : laid.erase(it);
        }
    }

    // The text (or cell) of a block that holds `offset`, laid out.
    const LaidText* textAt(Laid& l, const Block& b, int offset) const {
        if (l.text) {
            return l.text.get();
        }
        const int count = b.rows * b.columns;
        for (int c = 0; c < count; ++c) {
            const Cell& cell = answer->cells[size_t(b.firstCell + c)];
            if (offset <= cell.start + cell.length) {
                return l.cells[size_t(c)].get();
            }
        }
        return l.cells.empty() ? nullptr : l.cells.back().get();
    }

    // The block holding a text offset.
    int blockOf(int offset) const {
        const auto& all = answer->blocks;
        auto it = std::upper_bound(all.begin(), all.end(), offset,
                                   [](int value, const Block& b) { return value < b.start; });
        return qMax(0, int(it - all.begin()) - 1);
    }
};

namespace {

// The offset in a laid text nearest to a point of its block.
int offsetIn(const LaidText& text, QPointF point) {
    const QPointF local = point - text.origin;
    const int count = text.layout.lineCount();
    if (count == 0) {
        return text.base;
    }
    const int line = qBound(0, int(std::floor(local.y() / text.pitch)), count - 1);
    const QTextLine l = text.layout.lineAt(line);
    return text.base + l.xToCursor(local.x());
}

// The line band of an offset in a laid text, in its block.
QRectF caretIn(const LaidText& text, int offset) {
    const int local = offset - text.base;
    const QTextLine line = text.layout.lineForTextPosition(qBound(0, local, text.layout.text().size()));
    if (!line.isValid()) {
        return QRectF(text.origin, QSizeF(1, text.pitch));
    }
    const double x = line.cursorToX(local);
    return QRectF(text.origin.x() + x, text.origin.y() + line.lineNumber() * text.pitch, 1, text.pitch);
}

} // namespace

namespace answer_view_detail {

// A text split into its blocks, with their heights estimated at the width the view expected.
struct Made {
    std::shared_ptr<const Answer> answer;
    Estimates estimates;
};

} // namespace answer_view_detail

// The work pool's jobs of all views: splits (one per view at a time, shown a few per turn) and
// estimates at a new width or look (one per view at a time).
class AnswerBuilds : public QObject {
public:
    static AnswerBuilds& instance() {
        static auto* builds = new AnswerBuilds;
        return *builds;
    }

    void start(AnswerMarkdownView* view, const QString& markdown, quint64 generation, int width,
               const Metrics& metrics) {
        auto* watcher = new QFutureWatcher<std::shared_ptr<Made>>(this);
        running_.push_back({view, generation, markdown, watcher});
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] { arrived(watcher); });
        watcher->setFuture(solvane::runOnWorkPool(
            [markdown, width, metrics] {
                auto made = std::make_shared<Made>();
                made->answer = std::make_shared<const Answer>(answer_blocks::split(markdown));
                made->estimates = estimateAll(made->answer, metrics, width);
                return made;
            },
            solvane::WorkOrder::Display));
    }

    void estimate(AnswerMarkdownView* view, std::shared_ptr<const Answer> answer, int width,
                  const Metrics& metrics) {
        auto* watcher = new QFutureWatcher<std::shared_ptr<Estimates>>(this);
        estimating_.push_back({view, watcher});
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] { estimated(watcher); });
        watcher->setFuture(solvane::runOnWorkPool(
            [answer = std::move(answer), width, metrics] {
                return std::make_shared<Estimates>(estimateAll(answer, metrics, width));
            },
            solvane::WorkOrder::Display));
    }

    int pending() const { return int(running_.size() + estimating_.size() + installs.size()); }

    void waitForRunning() {
        for (const Running& build : running_) {
            build.watcher->waitForFinished();
        }
        for (const Estimating& job : estimating_) {
            job.watcher->waitForFinished();
        }
    }

    void finishAll() {
        while (!running_.empty() || !estimating_.empty() || !installs.isEmpty()) {
            while (!running_.empty()) {
                auto* watcher = running_.front().watcher;
                watcher->disconnect(this);
                watcher->waitForFinished();
                arrived(watcher);
            }
            installs.runAll();
            while (!estimating_.empty()) {
                auto* watcher = estimating_.front().watcher;
                watcher->disconnect(this);
                watcher->waitForFinished();
                estimated(watcher);
            }
        }
    }

    // Many answers can end in the same frame: past the budget the rest waits for the next turn.
    FFTurnQueue installs{8ms};

private:
    struct Running {
        QPointer<AnswerMarkdownView> view;
        quint64 generation;
        QString markdown;
        QFutureWatcher<std::shared_ptr<Made>>* watcher;
    };
    struct Estimating {
        QPointer<AnswerMarkdownView> view;
        QFutureWatcher<std::shared_ptr<Estimates>>* watcher;
    };

    void arrived(QFutureWatcher<std::shared_ptr<Made>>* watcher) {
        auto it = std::find_if(running_.begin(), running_.end(),
                               [watcher](const Running& r) { return r.watcher == watcher; });
        if (it == running_.end()) {
            return;
        }
        const Running build = *it;
        running_.erase(it);
        std::shared_ptr<Made> made = watcher->result();
        watcher->deleteLater();
        if (build.view) {
            build.view->built(std::move(made), build.generation, build.markdown);
        } else {
            releaseOffThread(std::move(made));
        }
    }

    void estimated(QFutureWatcher<std::shared_ptr<Estimates>>* watcher) {
        auto it = std::find_if(estimating_.begin(), estimating_.end(),
                               [watcher](const Estimating& e) { return e.watcher == watcher; });
        if (it == estimating_.end()) {
            return;
        }
        const Estimating job = *it;
        estimating_.erase(it);
        std::shared_ptr<Estimates> made = watcher->result();
        watcher->deleteLater();
        if (job.view) {
            job.view->estimated(std::move(made));
        } else {
            releaseOffThread(std::move(made));
        }
    }

    std::list<Running> running_;
    std::list<Estimating> estimating_;
};

// What a screen reader reads of the view: a read-only text of several lines, its whole text,
// the selection and the caret, and where each character is.
class AnswerAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit AnswerAccessible(AnswerMarkdownView* view)
        : QAccessibleWidget(view, QAccessible::EditableText) {}

    AnswerMarkdownView* view() const { return static_cast<AnswerMarkdownView*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        s.focusable = true;
        return s;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return view()->toPlainText();
        }
        return QAccessibleWidget::text(t);
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && view()->selectionStart() != view()->selectionEnd()) {
            *startOffset = view()->selectionStart();
            *endOffset = view()->selectionEnd();
        }
    }
    int selectionCount() const override { return view()->selectionStart() != view()->selectionEnd() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        view()->setSelection(startOffset, endOffset);
    }
    void removeSelection(int) override {
        view()->setSelection(view()->cursorPosition(), view()->cursorPosition());
    }
    void setSelection(int, int startOffset, int endOffset) override {
        view()->setSelection(startOffset, endOffset);
    }
    int cursorPosition() const override { return view()->cursorPosition(); }
    void setCursorPosition(int position) override { view()->setSelection(position, position); }
    QString text(int startOffset, int endOffset) const override {
        const QString all = view()->toPlainText();
        const int from = qBound(0, startOffset, int(all.size()));
        const int to = qBound(from, endOffset < 0 ? int(all.size()) : endOffset, int(all.size()));
        return all.mid(from, to - from);
    }
    int characterCount() const override { return int(view()->toPlainText().size()); }
    QRect characterRect(int offset) const override {
        const QRect local = view()->characterRect(offset);
        return QRect(view()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return view()->offsetAt(view()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        view()->setSelection(startIndex, endIndex);
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }
};

namespace {

QAccessibleInterface* accessibleFactory(const QString& key, QObject* object) {
    if (key == QLatin1String("AnswerMarkdownView") && object != nullptr && object->isWidgetType()) {
        return new AnswerAccessible(static_cast<AnswerMarkdownView*>(object));
    }
    return nullptr;
}

} // namespace

AnswerMarkdownView::AnswerMarkdownView(QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Impl>()) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);
    d->page = QGuiApplication::layoutDirection();
    solvane::onThemeChange(this, [this] {
        Look look = lookOf(*FlutterFlowTheme::of(), palette());
        if (look.setsTextAs(d->look)) {
            // Colours only: they are put on at paint.
            d->look = std::move(look);
            update();
            return;
        }
        relayoutKeepingView([this, &look] {
            d->look = std::move(look);
            ++d->lookGeneration;
        });
    });
    fitHeight(0, false);
}

AnswerMarkdownView::~AnswerMarkdownView() = default;

void AnswerMarkdownView::setLinkLauncherForTests(LinkLauncher launcher) {
    linkLauncher() = std::move(launcher);
}

int AnswerMarkdownView::pendingBuilds() {
    return AnswerBuilds::instance().pending();
}

quint64 AnswerMarkdownView::startedBuilds() {
    return buildsStarted;
}

void AnswerMarkdownView::waitForBuildsForTests() {
    AnswerBuilds::instance().waitForRunning();
}

void AnswerMarkdownView::finishBuilds() {
    AnswerBuilds::instance().finishAll();
}

void AnswerMarkdownView::setInstallBudgetForTests(std::chrono::nanoseconds budget) {
    AnswerBuilds::instance().installs.setBudget(budget);
}

const QString& AnswerMarkdownView::markdownText() const {
    return d->markdown;
}

const QString& AnswerMarkdownView::shownMarkdown() const {
    return d->shown;
}

bool AnswerMarkdownView::isBuilding() const {
    return d->shownGeneration != d->wantedGeneration;
}

void AnswerMarkdownView::followLink(const QUrl& target) {
    const QString scheme = target.scheme().toLower();
    // Anything but a web address (javascript:, file:, data:, a bare anchor) stays inert.
    if (target.isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return;
    }
    const QString address = target.toString(QUrl::FullyEncoded);
    if (linkLauncher()) {
        linkLauncher()(address);
        return;
    }
    solvane::startGuarded(QStringLiteral("Open link"), launchURL(address));
}

void AnswerMarkdownView::setMarkdownText(const QString& markdown) {
    if (markdown == d->markdown) {
        return;
    }
    d->markdown = markdown;
    rebuild();
}

void AnswerMarkdownView::rebuild() {
    ++d->wantedGeneration;
    if (d->markdown.isEmpty()) {
        // Nothing to split: shown at once (a split still running is dropped when it arrives).
        auto made = std::make_shared<Made>();
        made->answer = std::make_shared<const Answer>();
        made->estimates.answer = made->answer;
        install(std::move(made), QString());
        d->shownGeneration = d->wantedGeneration;
        return;
    }
    // One split in the making per view: a newer text waits for it and is split next.
    if (d->buildingGeneration == 0) {
        startBuildUnlessHidden();
    }
}

void AnswerMarkdownView::startBuildUnlessHidden() {
    // Nobody sees a view whose page is under another: its newest text is split when it is shown.
    d->waitsForShow = waitsUntilShown(this);
    if (!d->waitsForShow) {
        startBuild();
    }
}

void AnswerMarkdownView::startBuild() {
    d->waitsForShow = false;
    if (d->markdown.isEmpty() || d->shownGeneration == d->wantedGeneration) {
        return;
    }
    d->buildingGeneration = d->wantedGeneration;
    ++buildsStarted;
    AnswerBuilds::instance().start(this, d->markdown, d->buildingGeneration, d->width(this),
                                   d->look.metrics());
}

void AnswerMarkdownView::built(std::shared_ptr<Made> made, quint64 generation, const QString& markdown) {
    d->buildingGeneration = 0;
    if (generation != d->wantedGeneration) {
        releaseOffThread(std::move(made));
        startBuildUnlessHidden(); // a newer text came meanwhile: it is split now instead
        return;
    }
    AnswerBuilds::instance().installs.post(this,
                                           [this, made = std::move(made), generation, markdown]() mutable {
                                               if (generation != d->wantedGeneration) {
                                                   releaseOffThread(std::move(made));
                                                   return; // superseded while it waited for its turn
                                               }
                                               install(std::move(made), markdown);
                                               d->shownGeneration = generation;
                                               emit documentShown();
                                           });
}

void AnswerMarkdownView::install(std::shared_ptr<Made> made, const QString& markdown) {
    const QString before = QAccessible::isActive() ? toPlainText() : QString();
    // A selection is kept when the new text holds the same text at the same place (the same
    // answer again); otherwise it goes.
    const QString selected = selectedText();
    // The text shown before and its heights go on the work pool: a long answer's arrays are
    // megabytes. (Layouts hold the UI thread's fonts: they go here.)
    d->laid.clear();
    releaseOffThread(std::exchange(d->answer, std::move(made->answer)));
    releaseOffThread(std::exchange(d->estimates, std::move(made->estimates)));
    d->shown = markdown;
    d->laidAt = d->width(this);
    requestEstimates();
    if (selected.isEmpty() || selectedText() != selected) {
        d->anchor = d->position = 0;
    }
    prepare();
    fitHeight(0, false);
    update();
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent event(this, 0, before, toPlainText());
        QAccessible::updateAccessibility(&event);
    }
}

QString AnswerMarkdownView::toPlainText() const {
    return d->answer->text;
}

int AnswerMarkdownView::blockCount() const {
    return d->blocks();
}

int AnswerMarkdownView::laidOutBlocks() const {
    return int(d->laid.size());
}

void AnswerMarkdownView::requestEstimates() {
    const int width = d->width(this);
    if (d->blocks() == 0 || d->estimatesCurrent(width)) {
        return;
    }
    // One job per view: when it arrives at a width or look that has gone meanwhile, the next
    // one starts for the current ones.
    if (!d->estimating) {
        d->estimating = true;
        AnswerBuilds::instance().estimate(this, d->answer, width, d->look.metrics());
    }
}

void AnswerMarkdownView::estimated(std::shared_ptr<Estimates> made) {
    d->estimating = false;
    const int width = d->width(this);
    if (made->answer != d->answer || made->width != width || made->metrics != d->look.metrics()) {
        releaseOffThread(std::move(made));
        requestEstimates();
        return;
    }
    // What stands at the top of the view stays there while the heights above it change.
    const QRect seen = visibleArea();
    const bool atEnd = !seen.isEmpty() && seen.bottom() >= height() - 1 && seen.top() > 0;
    const int anchor = seen.isEmpty() ? -1 : d->index.at(seen.top());
    const int into = anchor < 0 ? 0 : seen.top() - d->top(anchor);
    d->takeEstimates(std::move(*made), width);
    releaseOffThread(std::move(made));
    fitHeight(anchor < 0 || atEnd ? 0 : d->top(anchor) + into - seen.top(), atEnd);
    prepare();
    update();
}

QScrollArea* AnswerMarkdownView::body() const {
    if (!d->body) {
        for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                d->body = area;
                // Found on first need, which may be a reading of the view.
                auto* self = const_cast<AnswerMarkdownView*>(this);
                connect(area->verticalScrollBar(), &QScrollBar::valueChanged, self, [self] {
                    if (!self->d->adjusting) {
                        self->prepare();
                    }
                });
                break;
            }
        }
    }
    return d->body;
}

QRect AnswerMarkdownView::visibleArea() const {
    if (!isVisible()) {
        return {};
    }
    if (QScrollArea* area = body()) {
        const QWidget* port = area->viewport();
        const QPoint topLeft = mapFrom(port, QPoint(0, 0));
        return QRect(topLeft, port->size()).intersected(rect());
    }
    const QRect seen = visibleRegion().boundingRect();
    return seen.isEmpty() ? rect() : seen;
}

void AnswerMarkdownView::prepare() {
    const int n = d->blocks();
    if (n == 0) {
        return;
    }
    const int width = d->width(this);
    requestEstimates();
    const QRect seen = visibleArea();
    if (seen.isEmpty()) {
        fitHeight(0, false);
        return;
    }
    // What stands at the top of the visible part stays there: the block there and how far
    // into it the view's top is, or the end when the view is scrolled to its end.
    const bool atEnd = seen.bottom() >= height() - 1 && seen.top() > 0;
    const int anchorBlock = d->index.at(seen.top());
    const int anchorInto = seen.top() - d->top(anchorBlock);
    // The visible blocks now, at least once each: heights settle as the blocks above the view
    // keep their place.
    for (int pass = 0; pass < 4; ++pass) {
        bool changed = false;
        // Scrolled to the end, the view stays there: what is in view is counted from the end.
        const int shift = d->top(anchorBlock) + anchorInto - seen.top();
        const int low = atEnd ? d->index.total() - seen.height() : seen.top() + shift;
        const int high = atEnd ? d->index.total() : seen.bottom() + shift + 1;
        for (int i = d->index.at(low); i < n && d->top(i) < high; ++i) {
            const int was = d->heights[size_t(i)];
            d->layOut(i, width);
            changed = changed || d->heights[size_t(i)] != was;
        }
        if (!changed) {
            break;
        }
    }
    const int scrollBy = atEnd ? 0 : d->top(anchorBlock) + anchorInto - seen.top();
    fitHeight(scrollBy, atEnd);
    // The blocks just beyond the visible part are laid out in the next turns, before anyone
    // scrolls to them.
    if (!d->aheadQueued) {
        d->aheadQueued = true;
        QTimer::singleShot(0, this, [this] {
            d->aheadQueued = false;
            const QRect area = visibleArea();
            if (area.isEmpty() || d->blocks() == 0) {
                return;
            }
            const int w = d->width(this);
            const int reach = int(area.height() * kAhead);
            const int first = d->index.at(area.top() - reach);
            const int last = d->index.at(area.bottom() + reach);
            const int anchor = d->index.at(area.top());
            const int into = area.top() - d->top(anchor);
            QElapsedTimer spent;
            spent.start();
            bool more = false;
            for (int i = first; i <= last && i < d->blocks(); ++i) {
                if (spent.nsecsElapsed() > 4'000'000) {
                    more = true;
                    break;
                }
                d->layOut(i, w);
            }
            d->trim(first, last);
            const bool end = area.bottom() >= height() - 1 && area.top() > 0;
            fitHeight(end ? 0 : d->top(anchor) + into - area.top(), end);
            if (more) {
                prepare();
            }
        });
    }
}

void AnswerMarkdownView::fitHeight(int scrollBy, bool keepEnd) {
    const int total = qMax(d->blocks() == 0 ? 0 : 1, d->index.total());
    QScrollArea* area = body();
    if (total != height() || minimumHeight() != total) {
        setFixedHeight(total);
        if (area != nullptr && area->widget() != nullptr && area->widget()->layout() != nullptr) {
            // The body's range follows now, so that the scroll below lands where it should.
            area->widget()->layout()->activate();
            QEvent request(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(area, &request);
        }
    }
    if (area == nullptr || (scrollBy == 0 && !keepEnd)) {
        return;
    }
    QScrollBar* bar = area->verticalScrollBar();
    const bool was = std::exchange(d->adjusting, true);
    if (keepEnd) {
        bar->setValue(bar->maximum());
    } else {
        bar->setValue(bar->value() + scrollBy);
    }
    d->adjusting = was;
}

void AnswerMarkdownView::relayoutKeepingView(const std::function<void()>& change) {
    // The character at the top of the view, and how far below the top its line is: found in
    // the layout as it is before the change (the old width, look or page).
    const QRect seen = visibleArea();
    int keep = -1;
    int keepAt = 0;
    if (d->blocks() > 0 && !seen.isEmpty() && d->laidAt > 0) {
        keep = offsetAtWidth(QPoint(seen.left() + 1, seen.top() + 1), d->laidAt);
        keepAt = characterRectAtWidth(keep, d->laidAt).top() - seen.top();
    }
    const bool atEnd = !seen.isEmpty() && seen.bottom() >= height() - 1 && seen.top() > 0;
    if (change) {
        change();
    }
    const int width = d->width(this);
    d->laidAt = width;
    d->dropStale(width);
    if (d->blocks() == 0) {
        fitHeight(0, false);
        return;
    }
    // Until the estimates at the new width arrive, the blocks not laid out keep their heights.
    requestEstimates();
    if (keep < 0) {
        prepare();
        update();
        return;
    }
    // The new layout of the kept character's block and those after it on screen first.
    d->layOut(d->blockOf(keep), width);
    const int scrollBy = atEnd ? 0 : characterRect(keep).top() - keepAt - seen.top();
    fitHeight(scrollBy, atEnd);
    prepare();
    update();
}

QSize AnswerMarkdownView::sizeHint() const {
    return {QWidget::sizeHint().width(), qMax(d->blocks() == 0 ? 0 : 1, d->index.total())};
}

QSize AnswerMarkdownView::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void AnswerMarkdownView::setExpectedTextWidth(int width) {
    d->expectedWidth = width;
}

void AnswerMarkdownView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (d->waitsForShow && d->buildingGeneration == 0) {
        startBuild();
    }
    body();
    prepare();
}

void AnswerMarkdownView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool first = !d->resized;
    d->resized = true;
    if ((event->size().width() != event->oldSize().width() || first) && d->laidAt != d->width(this)) {
        relayoutKeepingView({});
    }
}

void AnswerMarkdownView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        // Blocks without a letter of their own direction follow the page.
        // Only they are laid out again; a block with letters of its own keeps its layout.
        const Qt::LayoutDirection page = QGuiApplication::layoutDirection();
        if (page != d->page) {
            relayoutKeepingView([this, page] { d->page = page; });
        }
    } else if (event->type() == QEvent::PaletteChange) {
        d->look.highlight = palette().color(QPalette::Active, QPalette::Highlight);
        d->look.highlightedText = palette().color(QPalette::Active, QPalette::HighlightedText);
        update();
    }
}

int AnswerMarkdownView::offsetAt(QPoint point) const {
    if (d->blocks() == 0) {
        return 0;
    }
    const int width = d->width(this);
    return offsetAtWidth(point, width);
}

int AnswerMarkdownView::offsetAtWidth(QPoint point, int width) const {
    const int i = d->index.at(point.y());
    Laid& l = d->layOut(i, width);
    const Block& b = d->answer->blocks[size_t(i)];
    const QPointF local(point.x(), point.y() - d->top(i));
    if (l.text) {
        return offsetIn(*l.text, local);
    }
    if (b.kind == Kind::Rule) {
        return b.start;
    }
    // A table: the cell under the point, or the nearest one.
    int best = 0;
    double bestDistance = 1e18;
    for (size_t c = 0; c < l.cellBoxes.size(); ++c) {
        const QRectF box = l.cellBoxes[c];
        const double dx =
            local.x() < box.left() ? box.left() - local.x() : std::max(0.0, local.x() - box.right());
        const double dy =
            local.y() < box.top() ? box.top() - local.y() : std::max(0.0, local.y() - box.bottom());
        const double distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = int(c);
        }
    }
    return l.cells.empty() ? b.start : offsetIn(*l.cells[size_t(best)], local);
}

QRect AnswerMarkdownView::characterRect(int offset) const {
    if (d->blocks() == 0) {
        return QRect(0, 0, 1, d->look.pitch);
    }
    const int width = d->width(this);
    return characterRectAtWidth(offset, width);
}

QRect AnswerMarkdownView::characterRectAtWidth(int offset, int width) const {
    const int i = d->blockOf(qBound(0, offset, int(d->answer->text.size())));
    Laid& l = d->layOut(i, width);
    const Block& b = d->answer->blocks[size_t(i)];
    const int top = d->top(i);
    const LaidText* text = d->textAt(l, b, offset);
    if (text == nullptr) {
        return QRect(0, top + b.marginTop, 1, l.height - b.marginTop - b.marginBottom);
    }
    QRectF caret = caretIn(*text, offset);
    const int local = offset - text->base;
    if (local < text->layout.text().size()) {
        const QTextLine line = text->layout.lineForTextPosition(local);
        const double next = line.cursorToX(local + 1);
        caret.setWidth(std::max(1.0, std::abs(next - line.cursorToX(local))));
        caret.moveLeft(text->origin.x() + std::min(next, line.cursorToX(local)));
    }
    return caret.translated(0, top).toAlignedRect();
}

QString AnswerMarkdownView::linkAt(QPoint point) const {
    if (d->blocks() == 0 || point.y() < 0 || point.y() >= d->index.total()) {
        return {};
    }
    const int offset = offsetAt(point);
    // The character on the side of the point, and the point within its drawn box.
    for (const int at : {offset, offset - 1}) {
        if (at < 0) {
            continue;
        }
        const QRect box = characterRect(at);
        if (!box.adjusted(-1, 0, 1, 0).contains(point)) {
            continue;
        }
        const Block& b = d->answer->blocks[size_t(d->blockOf(at))];
        const auto& spans = d->answer->spans;
        if (b.kind == Kind::Table) {
            for (int c = 0; c < b.rows * b.columns; ++c) {
                const Cell& cell = d->answer->cells[size_t(b.firstCell + c)];
                for (int s = cell.firstSpan; s < cell.firstSpan + cell.spanCount; ++s) {
                    const Span& span = spans[size_t(s)];
                    if (span.link >= 0 && at >= span.start && at < span.start + span.length) {
                        return d->answer->links[size_t(span.link)];
                    }
                }
            }
            continue;
        }
        for (int s = b.firstSpan; s < b.firstSpan + b.spanCount; ++s) {
            const Span& span = spans[size_t(s)];
            if (span.link >= 0 && at >= span.start && at < span.start + span.length) {
                return d->answer->links[size_t(span.link)];
            }
        }
    }
    return {};
}

QString AnswerMarkdownView::textIn(const QRect& area) const {
    QStringList lines;
    const int n = d->blocks();
    if (n == 0 || area.isEmpty()) {
        return {};
    }
    const int width = d->width(this);
    for (int i = d->index.at(area.top()); i < n && d->top(i) <= area.bottom(); ++i) {
        Laid& l = d->layOut(i, width);
        const int top = d->top(i);
        std::vector<const LaidText*> texts;
        if (l.text) {
            texts.push_back(l.text.get());
        }
        for (const auto& cell : l.cells) {
            texts.push_back(cell.get());
        }
        for (const LaidText* text : texts) {
            for (int k = 0; k < text->layout.lineCount(); ++k) {
                const QTextLine line = text->layout.lineAt(k);
                const double lineTop = top + text->origin.y() + k * text->pitch;
                if (lineTop + text->pitch <= area.top() || lineTop > area.bottom()) {
                    continue;
                }
                lines.append(text->layout.text()
                                 .mid(line.textStart(), line.textLength())
                                 .replace(QChar::LineSeparator, QLatin1Char(' '))
                                 .trimmed());
            }
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QString AnswerMarkdownView::selectedText() const {
    const int from = selectionStart();
    return d->answer->text.mid(from, selectionEnd() - from);
}

int AnswerMarkdownView::selectionStart() const {
    return qMin(d->anchor, d->position);
}

int AnswerMarkdownView::selectionEnd() const {
    return qMax(d->anchor, d->position);
}

int AnswerMarkdownView::cursorPosition() const {
    return d->position;
}

void AnswerMarkdownView::setSelection(int anchor, int position) {
    const int size = int(d->answer->text.size());
    d->anchor = qBound(0, anchor, size);
    d->position = qBound(0, position, size);
    selectionChanged();
}

void AnswerMarkdownView::selectAll() {
    setSelection(0, int(d->answer->text.size()));
}

void AnswerMarkdownView::selectionChanged() {
    update();
    if (QAccessible::isActive()) {
        QAccessibleTextSelectionEvent event(this, selectionStart(), selectionEnd());
        event.setCursorPosition(d->position);
        QAccessible::updateAccessibility(&event);
    }
}

void AnswerMarkdownView::copySelection() const {
    if (selectionStart() == selectionEnd()) {
        return;
    }
    QGuiApplication::clipboard()->setText(selectedText());
}

void AnswerMarkdownView::moveCursor(int position, bool extend) {
    const int size = int(d->answer->text.size());
    d->position = qBound(0, position, size);
    if (!extend) {
        d->anchor = d->position;
    }
    selectionChanged();
    ensureCursorVisible();
}

void AnswerMarkdownView::ensureCursorVisible() {
    QScrollArea* area = body();
    if (area == nullptr || area->widget() == nullptr) {
        return;
    }
    const QRect caret = characterRect(d->position);
    const QPoint inContent = mapTo(area->widget(), caret.center());
    area->ensureVisible(inContent.x(), inContent.y(), 0, caret.height());
}

bool AnswerMarkdownView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key == QKeySequence::Copy || key == QKeySequence::SelectAll) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void AnswerMarkdownView::paintEvent(QPaintEvent* event) {
    const int n = d->blocks();
    if (n == 0) {
        return;
    }
    const int width = d->width(this);
    QPainter painter(this);
    const QRect clip = event->rect();
    const int from = selectionStart();
    const int to = selectionEnd();
    const Look& look = d->look;
    const int totalBefore = d->index.total();
    for (int i = d->index.at(clip.top()); i < n; ++i) {
        const int top = d->top(i);
        if (top > clip.bottom()) {
            break;
        }
        Laid& l = d->layOut(i, width);
        const Block& b = d->answer->blocks[size_t(i)];
        painter.save();
        painter.translate(0, top);
        const QColor ink = b.quote > 0 ? look.muted : look.text;
        if (b.kind == Kind::Code) {
            painter.fillRect(l.band, look.codeBack);
        } else if (b.kind == Kind::Rule) {
            painter.fillRect(l.band, look.rule);
        } else if (b.kind == Kind::Table && l.headerBottom > 0) {
            painter.fillRect(
                QRect(l.band.left(), l.band.top(), l.band.width(), l.headerBottom - l.band.top()),
                look.codeBack);
        }
        std::vector<LaidText*> texts;
        if (l.text) {
            texts.push_back(l.text.get());
        }
        for (auto& cell : l.cells) {
            texts.push_back(cell.get());
        }
        for (LaidText* text : texts) {
            for (const QRectF& band : text->codeBands) {
                painter.fillRect(band.translated(text->origin), look.codeBack);
            }
            QList<QTextLayout::FormatRange> selected;
            const int length = int(text->layout.text().size());
            const int a = qMax(from, text->base) - text->base;
            const int z = qMin(to, text->base + length) - text->base;
            // A text selected whole is drawn in the selection's colour in one pass: drawn with
            // a selection, a layout clips by paths twice per line (the blocks between the ends of
            // a long selection are all selected whole). Links keep their colour unless drawn so.
            const bool whole = length > 0 && a <= 0 && z >= length && !text->links;
            if (!text->muted.empty() && !whole) {
                // A picture's description in the muted colour, but where it is selected.
                QTextCharFormat format;
                format.setForeground(look.muted);
                for (const auto& [start, end] : text->muted) {
                    const std::pair<int, int> parts[] = {{start, qMin(end, a < z ? a : end)},
                                                         {qMax(start, a < z ? z : end), end}};
                    for (const auto& [s, e] : parts) {
                        if (s < e) {
                            selected.append({s, e - s, format});
                        }
                    }
                }
            }
            if (a < z) {
                // The selection's band is the whole line pitch, whatever fonts the line holds.
                for (int k = 0; k < text->layout.lineCount(); ++k) {
                    const QTextLine line = text->layout.lineAt(k);
                    const int s = qMax(a, line.textStart());
                    const int e = qMin(z, line.textStart() + line.textLength());
                    if (s >= e) {
                        continue;
                    }
                    const double x1 = line.cursorToX(s);
                    const double x2 = line.cursorToX(e);
                    painter.fillRect(QRectF(text->origin.x() + std::min(x1, x2),
                                            text->origin.y() + k * text->pitch, std::abs(x2 - x1),
                                            text->pitch),
                                     look.highlight);
                }
                if (!whole) {
                    // With its band's colour as its background (drawn over ours, the same): a
                    // layout skips a selection of a colour alone where it touches one drawn
                    // before it (a picture's description beside the selection's end).
                    QTextCharFormat format;
                    format.setForeground(look.highlightedText);
                    format.setBackground(look.highlight);
                    selected.append({a, z - a, format});
                }
            }
            painter.setPen(whole ? look.highlightedText : ink);
            text->layout.draw(&painter, text->origin, selected);
        }
        if (b.kind == Kind::Table) {
            painter.setPen(QPen(look.rule, 1));
            const QRect box = l.band;
            painter.drawLine(box.left(), box.top(), box.right(), box.top());
            for (int y : l.rowLines) {
                painter.drawLine(box.left(), y, box.right(), y);
            }
            painter.drawLine(box.left(), box.top(), box.left(), box.bottom());
            for (int x : l.columnLines) {
                painter.drawLine(x, box.top(), x, box.bottom());
            }
        }
        if (b.marker != Marker::None && l.text && l.text->lines() > 0) {
            // On the first line, a gap of half the font's size before the text's reading start;
            // a bullet centred on the middle of the lower-case letters above the baseline.
            const QTextLine line = l.text->layout.lineAt(0);
            const QFontMetricsF metrics(d->fontOf(b));
            const double gap = std::round(pixelSizeOf(d->fontOf(b)) * 0.55);
            const QRectF natural = line.naturalTextRect().translated(l.text->origin);
            const bool rightToLeft = l.direction == Qt::RightToLeft;
            const double baseline = l.text->origin.y() + l.text->baseline;
            const double start = rightToLeft ? natural.right() : natural.left();
            painter.setRenderHint(QPainter::Antialiasing);
            if (b.marker == Marker::Number) {
                const QString number =
                    rightToLeft ? QStringLiteral(".%1").arg(b.number) : QStringLiteral("%1.").arg(b.number);
                painter.setFont(d->fontOf(b));
                painter.setPen(ink);
                const double w = metrics.horizontalAdvance(number);
                const double x = rightToLeft ? start + gap : start - gap - w;
                painter.drawText(QPointF(x, baseline), number);
            } else {
                const bool task = b.marker == Marker::TaskOpen || b.marker == Marker::TaskDone;
                const double size = task ? std::round(metrics.xHeight() * 1.3)
                                         : qMax(4.0, std::round(metrics.xHeight() * 0.55));
                const double left = rightToLeft ? start + gap : start - gap - size;
                const QRectF mark(std::round(left), std::round(baseline - metrics.xHeight() / 2 - size / 2),
                                  size, size);
                painter.setPen(b.marker == Marker::Disc || b.marker == Marker::Square ? Qt::NoPen
                                                                                      : QPen(ink, 1));
                painter.setBrush(b.marker == Marker::Disc || b.marker == Marker::Square ? QBrush(ink)
                                                                                        : QBrush());
                switch (b.marker) {
                case Marker::Square:
                    painter.drawRect(mark);
                    break;
                case Marker::Circle:
                    painter.drawEllipse(mark.adjusted(0.5, 0.5, -0.5, -0.5));
                    break;
                case Marker::TaskOpen:
                case Marker::TaskDone:
                    painter.drawRoundedRect(mark.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
                    if (b.marker == Marker::TaskDone) {
                        painter.drawPolyline(
                            QPolygonF{QPointF(mark.left() + size * 0.22, mark.top() + size * 0.52),
                                      QPointF(mark.left() + size * 0.42, mark.top() + size * 0.72),
                                      QPointF(mark.left() + size * 0.78, mark.top() + size * 0.28)});
                    }
                    break;
                default:
                    painter.drawEllipse(mark);
                    break;
                }
            }
        }
        if (hasFocus() && from == to && d->blockOf(d->position) == i) {
            if (const LaidText* text = d->textAt(l, b, d->position)) {
                painter.fillRect(caretIn(*text, d->position), ink);
            }
        }
        painter.restore();
    }
    if (d->index.total() != totalBefore) {
        // Blocks laid out while painting changed the height: the view follows after this paint.
        QTimer::singleShot(0, this, [this] { prepare(); });
    }
}

void AnswerMarkdownView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    d->pressed = true;
    d->dragging = false;
    d->pressPoint = at;
    d->pressedLink = linkAt(at);
    const int offset = offsetAt(at);
    if (event->modifiers() & Qt::ShiftModifier) {
        d->position = offset;
    } else {
        d->anchor = d->position = offset;
    }
    selectionChanged();
}

void AnswerMarkdownView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (d->pressed && (event->buttons() & Qt::LeftButton)) {
        if ((at - d->pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            d->dragging = true;
        }
        if (d->dragging) {
            d->position = offsetAt(at);
            selectionChanged();
        }
        return;
    }
    setCursor(linkAt(at).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
}

void AnswerMarkdownView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !d->pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    d->pressed = false;
    const QPoint at = event->position().toPoint();
    if (!d->dragging && !d->pressedLink.isEmpty() && linkAt(at) == d->pressedLink) {
        followLink(QUrl(d->pressedLink));
    }
    d->dragging = false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && selectionStart() != selectionEnd()) {
        clipboard->setText(selectedText(), QClipboard::Selection);
    }
}

void AnswerMarkdownView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // The word under the pointer.
    const QString& text = d->answer->text;
    const int at = offsetAt(event->position().toPoint());
    int start = at;
    int end = at;
    while (start > 0 && isWordChar(text.at(start - 1))) {
        --start;
    }
    while (end < text.size() && isWordChar(text.at(end))) {
        ++end;
    }
    d->pressed = false;
    setSelection(start, end);
}

void AnswerMarkdownView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        copySelection();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    const QRect caret = characterRect(d->position);
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // Logical steps, backwards on the left in a left-to-right line.
        const Block& b =
            d->answer->blocks.empty() ? Block{} : d->answer->blocks[size_t(d->blockOf(d->position))];
        const bool forward = (event->key() == Qt::Key_Right) == (d->directionOf(b) == Qt::LeftToRight);
        moveCursor(d->position + (forward ? 1 : -1), extend);
        return;
    }
    case Qt::Key_Up:
        moveCursor(offsetAt(QPoint(caret.left(), caret.top() - 2)), extend);
        return;
    case Qt::Key_Down:
        moveCursor(offsetAt(QPoint(caret.left(), caret.bottom() + 2)), extend);
        return;
    case Qt::Key_Home:
        moveCursor(control ? 0 : offsetAt(QPoint(0, caret.center().y())), extend);
        return;
    case Qt::Key_End:
        moveCursor(control ? int(d->answer->text.size()) : offsetAt(QPoint(width(), caret.center().y())),
                   extend);
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int page = qMax(1, visibleArea().height() - d->look.pitch);
        const int y =
            event->key() == Qt::Key_PageDown ? caret.center().y() + page : caret.center().y() - page;
        moveCursor(offsetAt(QPoint(caret.left(), qBound(0, y, height() - 1))), extend);
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const QString link = linkAt(caret.center());
        if (!link.isEmpty()) {
            followLink(QUrl(link));
            return;
        }
        break;
    }
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void AnswerMarkdownView::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(tr("&Copy"), this, [this] { copySelection(); });
    copy->setEnabled(selectionStart() != selectionEnd());
    const QString link = linkAt(event->pos());
    if (!link.isEmpty()) {
        menu->addAction(tr("Copy &Link Location"), this,
                        [link] { QGuiApplication::clipboard()->setText(link); });
    }
    menu->addSeparator();
    menu->addAction(tr("Select All"), this, [this] { selectAll(); });
    menu->popup(event->globalPos());
}

void AnswerMarkdownView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void AnswerMarkdownView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}
