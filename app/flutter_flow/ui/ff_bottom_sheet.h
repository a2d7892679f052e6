#pragma once
// Modal bottom sheets as in-window layers (see ff_layer.h): the content sits across the whole
// width on the bottom edge of the window, as tall as it asks to be (at most the window), over
// the dimmed page. It cannot be dragged; a tap outside or Esc closes it without an answer, and
// so without saving. The opener awaits it and then reloads what the sheet may have changed.

#include "flutter_flow/ui/ff_layer.h"

// Opens `content` (taken over) as a bottom sheet over the window of `context`; `title` names
// it for assistive technology. The content closes it with FFLayer::closeOf(this, value).
FFLayer* openFFBottomSheet(QWidget* context, QWidget* content, const QString& title = {});

template <typename T = QVariant>
QCoro::Task<std::optional<T>> showFFBottomSheet(QWidget* context, QWidget* content,
                                                const QString& title = {}) {
    return awaitLayerAnswer<T>(openFFBottomSheet(context, content, title));
}
