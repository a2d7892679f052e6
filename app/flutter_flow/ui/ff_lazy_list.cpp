#include "flutter_flow/ui/ff_lazy_list.h"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>

#include <algorithm>

FFLazyList::FFLazyList(QWidget* parent)
    : FFScrollArea(parent)
    , content_(new QWidget) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    content_->setAutoFillBackground(false);
    setWidget(content_);
    viewport()->setAutoFillBackground(false);
}

void FFLazyList::setRowBuilder(RowBuilder builder) {
    builder_ = std::move(builder);
}

void FFLazyList::setRowHeight(int height) {
    rowHeight_ = std::max(1, height);
    relayout();
}

void FFLazyList::setSpacing(int spacing) {
    spacing_ = std::max(0, spacing);
    relayout();
}

void FFLazyList::setRowMargins(const QMargins& margins) {
    margins_ = margins;
    relayout();
}

void FFLazyList::setRowKey(std::function<QString(int)> key) {
    ensureFocusTracking(); // what the keys did is kept through a reset
    rowKey_ = std::move(key);
}

void FFLazyList::reset(int count) {
    count_ = std::max(0, count);
    int focusedIndex = -1;
    if (rowKey_) {
        for (auto it = rows_.cbegin(); it != rows_.cend(); ++it) {
            focus_.note(it.value(), keys_.value(it.key()));
            if (focus_.pending() && focusedIndex < 0) {
                focusedIndex = it.key();
            }
        }
    }
    if (focus_.pending()) {
        // Let go at once, so that Qt does not pass the focus along the rows as they hide.
        if (QWidget* focused = QApplication::focusWidget()) {
            focused->clearFocus();
        }
    }
    for (auto& row : rows_) {
        if (row) {
            row->hide();
            row->deleteLater();
        }
    }
    rows_.clear();
    keys_.clear();
    relayout();
    if (!focus_.pending()) {
        return;
    }
    const QString key = focus_.key();
    for (int index = 0; index < count_; ++index) {
        if (rowKey_(index) == key) {
            scrollToRow(index);
            if (!focus_.restore(rows_.value(index), key)) {
                focus_.clear();
            }
            return;
        }
    }
    // The row is gone (deleted, or filtered out): the focus goes to the row now in its place.
    const int near = std::min(focusedIndex, count_ - 1);
    if (near >= 0) {
        scrollToRow(near);
        focus_.restoreInside(rows_.value(near));
    }
    focus_.clear();
}

QWidget* FFLazyList::rowWidget(int index) const {
    return rows_.value(index);
}

int FFLazyList::rowTop(int index) const {
    return margins_.top() + index * (rowHeight_ + spacing_);
}

void FFLazyList::scrollToRow(int index) {
    if (index < 0 || index >= count_) {
        return;
    }
    const int top = rowTop(index);
    QScrollBar* bar = verticalScrollBar();
    if (top < bar->value()) {
        bar->setValue(top);
    } else if (top + rowHeight_ > bar->value() + viewport()->height()) {
        bar->setValue(top + rowHeight_ - viewport()->height());
    }
    relayout();
}

void FFLazyList::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    relayout();
}

void FFLazyList::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    relayout();
}

bool FFLazyList::event(QEvent* event) {
    const bool handled = QScrollArea::event(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        relayout();
    }
    return handled;
}

void FFLazyList::relayout() {
    if (relayingOut_) {
        return;
    }
    relayingOut_ = true;
    const int width = viewport()->width();
    const int total = count_ == 0 ? 0 : rowTop(count_) - spacing_ + margins_.bottom();
    content_->resize(width, std::max(total, 0));

    const QMargins m = layoutDirection() == Qt::RightToLeft
                           ? QMargins(margins_.right(), margins_.top(), margins_.left(), margins_.bottom())
                           : margins_;
    const int stride = rowHeight_ + spacing_;
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    // One row beyond each edge, so a short scroll shows rows already built.
    const int first = std::max(0, (top - m.top()) / stride - 1);
    const int last = std::min(count_ - 1, (bottom - m.top()) / stride + 1);

    bool changed = false;
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (!it.value() || it.key() < first || it.key() > last) {
            if (it.value()) {
                it.value()->hide();
                it.value()->deleteLater();
            }
            keys_.remove(it.key());
            it = rows_.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    for (int index = first; builder_ && index <= last; ++index) {
        if (!rows_.contains(index)) {
            QWidget* row = builder_(index);
            if (!row) {
                continue;
            }
            row->setParent(content_);
            rows_.insert(index, row);
            if (rowKey_) {
                keys_.insert(index, rowKey_(index));
            }
            row->show();
            changed = true;
        }
        if (QWidget* row = rows_.value(index)) {
            row->setGeometry(m.left(), rowTop(index), std::max(0, width - m.left() - m.right()), rowHeight_);
        }
    }
    relayingOut_ = false;
    if (changed) {
        orderTabStops();
        emit rowsChanged();
    }
}

void FFLazyList::orderTabStops() {
    // A row made later (scrolled back into view above the others) comes last in the window's
    // Tab order, as every new widget does: Backtab would then jump from the rows below over it
    // to whatever precedes the list. The controls of the rows are put back in row order, right
    // after the control that precedes the list.
    QList<QWidget*> stops;
    for (auto it = rows_.cbegin(); it != rows_.cend(); ++it) {
        QWidget* row = it.value();
        if (!row) {
            continue;
        }
        QWidget* w = row;
        for (int steps = 0; steps < 10000; ++steps) {
            w = w->nextInFocusChain();
            if (!w || w == row || !row->isAncestorOf(w)) {
                break;
            }
            if (w->focusPolicy() & Qt::TabFocus) {
                stops << w;
            }
        }
    }
    if (stops.isEmpty()) {
        return;
    }
    if (!before_) {
        // Found once, when the first rows are made: what the Tab key reached before the list.
        for (QWidget* w = stops.first()->previousInFocusChain(); w && w != stops.first();
             w = w->previousInFocusChain()) {
            if (!content_->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->window() == window()) {
                before_ = w;
                break;
            }
        }
    }
    QWidget* previous = before_;
    for (QWidget* stop : stops) {
        if (previous) {
            QWidget::setTabOrder(previous, stop);
        }
        previous = stop;
    }
}
