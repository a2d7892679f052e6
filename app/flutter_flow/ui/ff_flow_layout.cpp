/*
 * Implements a wrapping layout. Items go left to right, or right to left in mirrored layouts, at
 * their preferred sizes, and start a new line when the next one would not fit. doLayout does the
 * line breaking both to measure, for heightForWidth and lineCountForWidth, and to place items, for
 * setGeometry, so measured and placed lines agree. Empty items take no place, and every setter
 * invalidates the layout so that it is worked out again.
 */
#include "flutter_flow/ui/ff_flow_layout.h"

#include <QGuiApplication>
#include <QWidget>

#include <algorithm>

FFFlowLayout::FFFlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent)
    , hSpacing_(horizontalSpacing)
    , vSpacing_(verticalSpacing) {
    // No margins unless set later.
    setContentsMargins(0, 0, 0, 0);
}

FFFlowLayout::~FFFlowLayout() {
    // Deletes the layout items it owns; the widgets in them belong to their parent.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void FFFlowLayout::setLineAlignment(Qt::Alignment alignment) {
    lineAlignment_ = alignment;
    invalidate();
}

void FFFlowLayout::setHorizontalSpacing(int spacing) {
    hSpacing_ = spacing;
    invalidate();
}

void FFFlowLayout::setVerticalSpacing(int spacing) {
    vSpacing_ = spacing;
    invalidate();
}

void FFFlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

QLayoutItem* FFFlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FFFlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) {
        return nullptr;
    }
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

// The height the lines need at `width`, margins included; e.g. three 100 px items with 8 px
// spacing at width 250 make two lines, since 208 fits and 316 does not.
int FFFlowLayout::heightForWidth(int width) const {
    return doLayout(QRect(0, 0, width, 0), false);
}

int FFFlowLayout::lineCountForWidth(int width) const {
    int lines = 0;
    doLayout(QRect(0, 0, width, 0), false, &lines);
    return lines;
}

QSize FFFlowLayout::minimumSize() const {
    // As narrow as the widest item: every item on a line of its own.
    QSize size;
    for (const QLayoutItem* item : items_) {
        if (!item->isEmpty()) {
            size = size.expandedTo(item->minimumSize());
        }
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FFFlowLayout::sizeHint() const {
    // All items on one line.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
        ++shown;
    }
    // Spacing goes only between shown items: three items have two gaps.
    width += std::max(0, shown - 1) * hSpacing_;
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void FFFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    // Places the items in the given rectangle after QLayout has recorded it.
    doLayout(rect, true);
}

int FFFlowLayout::doLayout(const QRect& rect, bool apply, int* lines) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    // Mirrors with the parent widget's direction, or with the application's when the layout has no
    // parent widget.
    const bool rtl = parentWidget() ? parentWidget()->layoutDirection() == Qt::RightToLeft
                                    : QGuiApplication::layoutDirection() == Qt::RightToLeft;
    const bool centred = lineAlignment_.testFlag(Qt::AlignHCenter);

    struct Line {
        QList<QLayoutItem*> items;
        int width = 0;
        int height = 0;
    };
    QList<Line> rows;
    Line current;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        // An item on an empty line always stays there, even when wider than the area, so an
        // oversized item gets a line of its own and no line is left empty.
        const int needed = current.items.isEmpty() ? hint.width() : current.width + hSpacing_ + hint.width();
        if (!current.items.isEmpty() && needed > area.width()) {
            rows.append(current);
            current = Line();
        }
        current.width = current.items.isEmpty() ? hint.width() : current.width + hSpacing_ + hint.width();
        current.height = std::max(current.height, hint.height());
        current.items.append(item);
    }
    if (!current.items.isEmpty()) {
        rows.append(current);
    }

    int y = area.top();
    for (int r = 0; r < rows.size(); ++r) {
        const Line& line = rows.at(r);
        if (apply) {
            // Free space on the line, held at 0 when an item is wider than the area.
            const int free = std::max(0, area.width() - line.width);
            // Offset of the line from its start side.
            const int lead = centred ? free / 2 : 0;
            int x = 0;
            for (QLayoutItem* item : line.items) {
                // Items are capped at the area width, so an oversized item is shrunk to fit
                // instead of overflowing.
                const QSize hint = item->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX));
                // Items shorter than their line are centred vertically on it.
                const int top = y + (line.height - hint.height()) / 2;
                // Right to left, x counts from the right edge; e.g. an area from 0 to 199 with
                // lead 0, x 0 and width 50 gives left 150.
                const int left = rtl ? area.right() + 1 - lead - x - hint.width() : area.left() + lead + x;
                item->setGeometry(QRect(QPoint(left, top), hint));
                x += hint.width() + hSpacing_;
            }
        }
        // Vertical spacing is added only between lines, not after the last one.
        y += line.height;
        if (r + 1 < rows.size()) {
            y += vSpacing_;
        }
    }
    if (lines) {
        *lines = static_cast<int>(rows.size());
    }
    // The height used, with the top and bottom margins added back; with no items it is just the
    // margins.
    return y - area.top() + m.top() + m.bottom();
}
