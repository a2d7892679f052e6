#include "components/prompt_window/answer_laid_text.h"

#include "flutter_flow/ui/ff_label.h"

#include <algorithm>
#include <cmath>

namespace answer_view_detail {

using answer_blocks::Answer;
using answer_blocks::Block;
using answer_blocks::Cell;
using answer_blocks::Kind;
using answer_blocks::Span;

namespace {

// The boxes behind [from, to) of a laid text, one per stretch on each line: the characters'
// own edges, so a run of another direction inside the line is boxed where it stands. Each box
// keeps a pixel inside its line's share of the pitch at either end: a line set in taller faces
// (Arabic) is higher than the pitch, and its box would touch the one on the next line.
void addBands(const QTextLayout& layout, int pitch, int from, int to, std::vector<QRectF>& bands) {
    for (int k = 0; k < layout.lineCount(); ++k) {
        const QTextLine line = layout.lineAt(k);
        const double top = std::max(line.y(), double(k * pitch + 1));
        const double bottom = std::min(line.y() + line.height(), double((k + 1) * pitch - 1));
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
                bands.emplace_back(left, top, right - left, bottom - top);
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
            addBands(laid.layout, pitch, span.start - start, span.start - start + span.length,
                     laid.codeBands);
        }
        if (span.style & answer_blocks::Muted) {
            laid.muted.emplace_back(span.start - start, span.start - start + span.length);
        }
    }
}

// A table's columns as wide as their widest cell when they all fit, else shared out by how
// much each wants beyond its longest word; rows as tall as their tallest cell.
int layTable(Laid& l, const Answer& answer, const Block& b, const Look& look, int left, int right) {
    const int rows = b.rows;
    const int columns = b.columns;
    const int cellCount = rows * columns;
    std::vector<double> natural(size_t(columns), 0);
    std::vector<double> least(size_t(columns), 0);
    l.cells.resize(size_t(cellCount));
    for (int c = 0; c < cellCount; ++c) {
        const Cell& cell = answer.cells[size_t(b.firstCell + c)];
        auto text = std::make_unique<LaidText>();
        layText(*text, answer, cell.start, cell.length, cell.firstSpan, cell.spanCount, look.body,
                cell.arabic, look, directionOf(cell.strong, l.direction), Qt::AlignLeft | Qt::AlignAbsolute,
                1e6, QTextOption::WordWrap, look.pitch, look.baseline);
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
        const Cell& cell = answer.cells[size_t(b.firstCell + c)];
        const int width = widths[size_t(c % columns)];
        const Qt::LayoutDirection direction = directionOf(cell.strong, l.direction);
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
        layText(*text, answer, cell.start, cell.length, cell.firstSpan, cell.spanCount, look.body,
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
        if (answer.cells[size_t(b.firstCell + r * columns)].header) {
            l.headerBottom = y;
        }
        y += 1;
    }
    l.band = QRect(x0, y0, tableWidth, y - y0);
    return y - y0;
}

} // namespace

void layBlock(Laid& l, const Answer& answer, const Block& b, const Look& look, int viewWidth) {
    int left = 0;
    int right = 0;
    extentOf(b, l.direction, viewWidth, left, right);
    int content = 0;
    switch (b.kind) {
    case Kind::Paragraph:
    case Kind::Heading: {
        l.text = std::make_unique<LaidText>();
        const int level = b.kind == Kind::Heading ? b.level - 1 : -1;
        layText(*l.text, answer, b.start, b.length, b.firstSpan, b.spanCount, fontOf(look, b), b.arabic, look,
                l.direction, Qt::AlignLeft, right - left, QTextOption::WrapAtWordBoundaryOrAnywhere,
                pitchOf(look, b), level >= 0 ? look.headingBaseline[size_t(level)] : look.baseline);
        l.text->origin = QPointF(left, b.marginTop);
        content = qMax(1, l.text->lines()) * l.text->pitch;
        break;
    }
    case Kind::Code: {
        l.text = std::make_unique<LaidText>();
        layText(*l.text, answer, b.start, b.length, b.firstSpan, b.spanCount, look.mono, b.arabic, look,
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
        content = layTable(l, answer, b, look, left, right);
        break;
    }
    l.height = b.marginTop + content + b.marginBottom;
}

const LaidText* textAt(const Laid& l, const Answer& answer, const Block& b, int offset) {
    if (l.text) {
        return l.text.get();
    }
    const int count = b.rows * b.columns;
    for (int c = 0; c < count; ++c) {
        const Cell& cell = answer.cells[size_t(b.firstCell + c)];
        if (offset <= cell.start + cell.length) {
            return l.cells[size_t(c)].get();
        }
    }
    return l.cells.empty() ? nullptr : l.cells.back().get();
}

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

QRectF caretIn(const LaidText& text, int offset) {
    const int local = offset - text.base;
    const QTextLine line = text.layout.lineForTextPosition(qBound(0, local, text.layout.text().size()));
    if (!line.isValid()) {
        return QRectF(text.origin, QSizeF(1, text.pitch));
    }
    const double x = line.cursorToX(local);
    return QRectF(text.origin.x() + x, text.origin.y() + line.lineNumber() * text.pitch, 1, text.pitch);
}

} // namespace answer_view_detail
