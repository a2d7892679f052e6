#pragma once
// Anchored popovers as in-window layers (see ff_layer.h): the content is placed by one of its
// corners on a corner of the anchor widget (the model picker puts its bottom-start corner on
// the badge's top-end corner, so it opens above the badge towards the end side). Start and end
// follow the layout direction, so in right-to-left text the popover opens the other way. It is
// modal and kept inside the window; a tap outside or Esc closes it without an answer, and it
// closes when the anchor goes away.

#include "flutter_flow/ui/ff_layer.h"

struct FFPopoverOptions {
    // The anchor's point the popover is attached to, and the popover's point put there.
    FFAlignmentDirectional targetAnchor = FFAlignmentDirectional::topEnd();
    FFAlignmentDirectional followerAnchor = FFAlignmentDirectional::bottomStart();
    QPointF offset; // x towards the end side
    QString title;  // names it for assistive technology
    // The page beneath stays clear unless a colour is given.
    QColor barrierColor = Qt::transparent;
};

// Opens `content` (taken over) anchored to `anchor`.
FFLayer* openFFPopover(QWidget* anchor, QWidget* content, const FFPopoverOptions& options = {});

template <typename T = QVariant>
QCoro::Task<std::optional<T>> showFFPopover(QWidget* anchor, QWidget* content,
                                            const FFPopoverOptions& options = {}) {
    return awaitLayerAnswer<T>(openFFPopover(anchor, content, options));
}
