#pragma once
// An answer's block laid out at a width: its texts (a paragraph, a heading, a code block, each
// cell of a table) on their own text layouts, lines the look's pitch apart, and the boxes the
// view draws around them. Where a character stands and which character stands at a point are
// read from here.

#include "components/prompt_window/answer_blocks.h"
#include "components/prompt_window/answer_look.h"

#include <QRect>
#include <QTextLayout>

#include <memory>
#include <utility>
#include <vector>

namespace answer_view_detail {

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

// Lays out the texts of block `b` in `l` (its direction set) at the view's width and sets its
// height with its margins.
void layBlock(Laid& l, const answer_blocks::Answer& answer, const answer_blocks::Block& b, const Look& look,
              int viewWidth);

// The text (or cell) of a laid-out block that holds `offset`.
const LaidText* textAt(const Laid& l, const answer_blocks::Answer& answer, const answer_blocks::Block& b,
                       int offset);

// The offset in a laid text nearest to a point of its block.
int offsetIn(const LaidText& text, QPointF point);

// The line band of an offset in a laid text, in its block.
QRectF caretIn(const LaidText& text, int offset);

} // namespace answer_view_detail
