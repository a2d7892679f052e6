/*
 * Forwards application-side drag-and-drop method calls to the host plugin over the application's
 * messenger, as awaitable tasks.
 */
#include "plugins/drag_drop/drag_drop_client.h"

namespace solvane::plugins {

QCoro::Task<engine::MethodReply> DragDropClient::invoke(std::string method,
                                                        engine::EncodableValue arguments) {
    return engine::callMethod(engine::appMessenger(), kDragDropChannel, std::move(method),
                              std::move(arguments));
}

} // namespace solvane::plugins
