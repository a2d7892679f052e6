/*
 * Turns popover options into anchored layer options and opens the layer. The anchor is passed both
 * as the first argument of FFLayer::open and as the placement anchor.
 */
#include "flutter_flow/ui/ff_popover.h"

FFLayer* openFFPopover(QWidget* anchor, QWidget* content, const FFPopoverOptions& popover) {
    FFLayerOptions options;
    options.placement = FFLayerPlacement::anchored;
    options.title = popover.title;
    options.barrierColor = popover.barrierColor;
    options.anchor = anchor;
    options.targetAnchor = popover.targetAnchor;
    options.followerAnchor = popover.followerAnchor;
    options.offset = popover.offset;
    return FFLayer::open(anchor, content, std::move(options));
}
