// The kinds of the whole-screen check that read places and scrollers: scroll, outside.
#include "layout_check_parts.h"

#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace solvane::gallery::layout {

namespace {

// A scroll bar a person sees: shown, and not drawn as empty space (a gutter kept for a bar
// that appears only when there is something to scroll).
bool drawn(QScrollBar* bar) {
    // A hidden bar never counts as drawn, so it is not grabbed at all.
    if (!bar->isVisible()) {
        return false;
    }
    // The bar drawn alone: one colour means it draws nothing.
    const QImage alone = bar->grab().toImage();
    // A bar whose grab gives no image counts as not drawn.
    if (alone.isNull()) {
        return false;
    }
    // The top-left pixel is the reference colour; any pixel more than 24 from it in colourDistance
    // means the bar draws something besides one flat colour.
    const QRgb first = alone.pixel(0, 0);
    for (int y = 0; y < alone.height(); ++y) {
        for (int x = 0; x < alone.width(); ++x) {
            if (colourDistance(alone.pixel(x, y), first) > 24) {
                return true;
            }
        }
    }
    // Every pixel is within 24 of the first, so the bar is one colour: a kept gutter, not a bar a
    // person sees.
    return false;
}

} // namespace

// Only widgets that are QAbstractScrollArea are checked; any other widget returns at once.
void checkScroll(Picture& picture, QWidget* w) {
    auto* area = qobject_cast<QAbstractScrollArea*>(w);
    if (!area) {
        return;
    }
    QScrollBar* vbar = area->verticalScrollBar();
    QScrollBar* hbar = area->horizontalScrollBar();
    const QSize viewport = area->viewport()->size();
    // A QScrollArea with content is judged by how far its content reaches, not by the bars'
    // ranges.
    if (auto* scroll = qobject_cast<QScrollArea*>(area); scroll && scroll->widget()) {
        const QWidget* content = scroll->widget();
        const int usedHeight = contentReach(content, Qt::Vertical);
        const int usedWidth = contentReach(content, Qt::Horizontal);
        // The content's height beyond both its used reach and the viewport: content 900, used 600,
        // viewport 700 gives 200 px, a fault, while up to 2 px passes.
        const int blank = content->height() - std::max(usedHeight, viewport.height());
        if (blank > 2) {
            picture.fault(QStringLiteral("scroll"), w,
                          QStringLiteral("its scroll range runs %1 px past the content (content %2 px, "
                                         "scrolled page %3 px)")
                              .arg(blank)
                              .arg(usedHeight)
                              .arg(content->height()));
        } else if (drawn(vbar) && usedHeight <= viewport.height() + 1) {
            picture.fault(QStringLiteral("scroll"), w,
                          QStringLiteral("shows a scroll bar though its content (%1 px) fits its %2 px")
                              .arg(usedHeight)
                              .arg(viewport.height()));
        }
        // The +1 lets content one pixel wider than the viewport still count as fitting.
        if (drawn(hbar) && usedWidth <= viewport.width() + 1) {
            picture.fault(
                QStringLiteral("scroll"), w,
                QStringLiteral("shows a sideways scroll bar though its content (%1 px) fits its %2 px")
                    .arg(usedWidth)
                    .arg(viewport.width()));
        }
        // Returning here keeps the range test below, for scroll areas without such content, from
        // reporting the same bars again.
        return;
    }
    // Without content to measure, a drawn bar whose maximum is 0 has nothing to scroll.
    if ((drawn(vbar) && vbar->maximum() == 0) || (drawn(hbar) && hbar->maximum() == 0)) {
        picture.fault(QStringLiteral("scroll"), w,
                      QStringLiteral("shows a scroll bar with nothing to scroll"));
    }
}

void checkOutside(Picture& picture, QWidget* w) {
    QWidget* parent = w->parentWidget();
    // Scrolled content and a scroll area's own parts are placed by the scroller, so lying past the
    // parent is expected.
    if (!parent || isScrollContent(w) || isScrollInternal(w)) {
        return;
    }
    const QRect inner = parent->rect();
    const QRect place = w->geometry();
    const int left = inner.left() - place.left();
    const int top = inner.top() - place.top();
    const int right = place.right() - inner.right();
    const int bottom = place.bottom() - inner.bottom();
    // Each side is positive by as much as it sticks out (place left -3 gives left 3); the worst
    // side may be 1 px over.
    const int worst = std::max({left, top, right, bottom});
    if (worst > 1) {
        picture.fault(
            QStringLiteral("outside"), w,
            QStringLiteral("sticks out of its parent %1 by %2 px (left %3, top %4, right %5, bottom %6)")
                .arg(describe(parent))
                .arg(worst)
                .arg(left)
                .arg(top)
                .arg(right)
                .arg(bottom));
    }
}

} // namespace solvane::gallery::layout
