// Where the caret of an answer view goes: by character (a letter with its marks, an emoji with
// its joiners), by word, by line at the x it keeps, across blocks and table cells; and the units
// a screen reader reads around an offset. All of it reads the laid-out texts of the blocks near
// the caret, never the whole answer.

#include "components/prompt_window/answer_markdown_view.h"

#include "components/prompt_window/answer_view_impl.h"

#include <QAccessible>
#include <QScrollArea>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

using answer_blocks::Block;
using answer_blocks::Cell;
using answer_blocks::Kind;
using namespace answer_view_detail;

namespace {

int indexOfCell(const Laid& l, const LaidText* text) {
    for (size_t c = 0; c < l.cells.size(); ++c) {
        if (l.cells[c].get() == text) {
            return int(c);
        }
    }
    return -1;
}

// The offset on line `line` of a laid text nearest to x (in the view).
int offsetOnLine(const LaidText& text, int line, double x) {
    if (text.lines() == 0) {
        return text.base;
    }
    const QTextLine l = text.layout.lineAt(qBound(0, line, text.lines() - 1));
    return text.base + l.xToCursor(x - text.origin.x());
}

// Far enough around an offset for the boundaries of its word and sentence: a block can be a
// megabyte of code.
constexpr int kUnitReach = 4096;

} // namespace

void AnswerMarkdownView::ensureCursorVisible() {
    QScrollArea* area = body();
    if (area == nullptr || area->widget() == nullptr) {
        return;
    }
    const QRect caret = characterRect(d->position);
    const QPoint inContent = mapTo(area->widget(), caret.center());
    area->ensureVisible(inContent.x(), inContent.y(), 0, caret.height());
}

int AnswerMarkdownView::stepCursor(int position, bool forward, QTextLayout::CursorMode mode) const {
    const int size = int(d->answer->text.size());
    if (d->blocks() > 0) {
        const int i = d->blockOf(position);
        const Laid& l = d->layOut(i, d->width(this));
        if (const LaidText* text = textAt(l, *d->answer, d->answer->blocks[size_t(i)], position)) {
            const int local = position - text->base;
            const int length = int(text->layout.text().size());
            if (forward && local >= 0 && local < length) {
                return text->base + text->layout.nextCursorPosition(local, mode);
            }
            if (!forward && local > 0 && local <= length) {
                return text->base + text->layout.previousCursorPosition(local, mode);
            }
        }
    }
    // Between two texts: the line break or tab that parts them.
    return qBound(0, position + (forward ? 1 : -1), size);
}

int AnswerMarkdownView::stepLine(int position, bool down) {
    const int n = d->blocks();
    if (n == 0) {
        return position;
    }
    const int width = d->width(this);
    if (d->goalX < 0) {
        d->goalX = characterRect(position).left();
    }
    const double x = d->goalX;
    const int i = d->blockOf(position);
    {
        const Laid& l = d->layOut(i, width);
        const Block& b = d->answer->blocks[size_t(i)];
        if (const LaidText* text = textAt(l, *d->answer, b, position)) {
            const int local = qBound(0, position - text->base, int(text->layout.text().size()));
            const QTextLine line = text->layout.lineForTextPosition(local);
            const int next = (line.isValid() ? line.lineNumber() : 0) + (down ? 1 : -1);
            if (next >= 0 && next < text->lines()) {
                return offsetOnLine(*text, next, x);
            }
            // In a table, the cell below or above in the same column.
            const int cell = indexOfCell(l, text);
            const int beside = cell + (down ? b.columns : -b.columns);
            if (cell >= 0 && beside >= 0 && beside < int(l.cells.size())) {
                const LaidText& other = *l.cells[size_t(beside)];
                return offsetOnLine(other, down ? 0 : other.lines() - 1, x);
            }
        }
    }
    // The first line of the next block, or the last of the one before.
    const int j = i + (down ? 1 : -1);
    if (j < 0 || j >= n) {
        return position;
    }
    const Laid& l = d->layOut(j, width);
    const Block& b = d->answer->blocks[size_t(j)];
    if (const LaidText* text = l.text.get()) {
        return offsetOnLine(*text, down ? 0 : text->lines() - 1, x);
    }
    if (!l.cells.empty()) {
        // The row at the table's near edge, in the column under the caret's x.
        const int row = down ? 0 : b.rows - 1;
        int best = row * b.columns;
        double bestDistance = 1e18;
        for (int c = 0; c < b.columns; ++c) {
            const QRect box = l.cellBoxes[size_t(row * b.columns + c)];
            const double distance = x < box.left() ? box.left() - x : std::max(0.0, x - box.right());
            if (distance < bestDistance) {
                bestDistance = distance;
                best = row * b.columns + c;
            }
        }
        const LaidText& cell = *l.cells[size_t(best)];
        return offsetOnLine(cell, down ? 0 : cell.lines() - 1, x);
    }
    return b.start; // a rule: its own empty line
}

int AnswerMarkdownView::lineEdge(int position, bool end) const {
    const auto [start, stop] = unitAround(position, QAccessible::LineBoundary);
    if (!end) {
        return start;
    }
    // Before the line break or tab that ends the line's text, and before the space a wrapped
    // line ends with.
    const QString& text = d->answer->text;
    if (stop > start && text.at(stop - 1).isSpace()) {
        return stop - 1;
    }
    return stop;
}

std::pair<int, int> AnswerMarkdownView::unitAround(int offset, int boundary) const {
    const QString& all = d->answer->text;
    const int size = int(all.size());
    const auto type = QAccessible::TextBoundaryType(boundary);
    if (type == QAccessible::NoBoundary || size == 0) {
        return {0, size};
    }
    offset = qBound(0, offset, size);
    // At the very end, the unit that ends there.
    const int at = offset == size ? size - 1 : offset;
    const int i = d->blockOf(at);
    const Block& b = d->answer->blocks[size_t(i)];
    if (type == QAccessible::ParagraphBoundary) {
        return {b.start, qMin(size, b.start + b.length + 1)};
    }
    const Laid& l = d->layOut(i, d->width(this));
    const LaidText* text = textAt(l, *d->answer, b, at);
    const int length = text ? int(text->layout.text().size()) : 0;
    const int local = text ? at - text->base : 0;
    if (text == nullptr || local >= length) {
        // The line break or tab between two texts, or a rule's place: a unit of its own.
        return {at, qMin(size, at + 1)};
    }
    switch (type) {
    case QAccessible::CharBoundary: {
        const int end = text->layout.nextCursorPosition(local);
        return {text->base + text->layout.previousCursorPosition(end), text->base + end};
    }
    case QAccessible::LineBoundary: {
        const QTextLine line = text->layout.lineForTextPosition(local);
        const int start = text->base + line.textStart();
        int end = start + line.textLength();
        // The text's last line takes the break or tab after it, so that lines follow each other.
        if (end >= text->base + length) {
            end = qMin(size, text->base + length + 1);
        }
        return {start, end};
    }
    default: {
        // Words and sentences within the text that holds the offset, and not far around it.
        const int from = qMax(0, local - kUnitReach);
        const int to = qMin(length, local + kUnitReach);
        const QString piece = text->layout.text().mid(from, to - from);
        QTextBoundaryFinder finder(type == QAccessible::SentenceBoundary ? QTextBoundaryFinder::Sentence
                                                                         : QTextBoundaryFinder::Word,
                                   piece);
        finder.setPosition(local - from);
        int start = finder.isAtBoundary() ? local - from : int(finder.toPreviousBoundary());
        finder.setPosition(local - from);
        int end = int(finder.toNextBoundary());
        start = start < 0 ? 0 : start;
        end = end < 0 ? int(piece.size()) : end;
        return {text->base + from + start, text->base + from + end};
    }
    }
}
