/*
 * Opens `content` as a layer on the window's bottom edge and passes the title through.
 */
#include "flutter_flow/ui/ff_bottom_sheet.h"

FFLayer* openFFBottomSheet(QWidget* context, QWidget* content, const QString& title) {
    FFLayerOptions options;
    options.placement = FFLayerPlacement::bottom;
    options.title = title;
    return FFLayer::open(context, content, std::move(options));
}
