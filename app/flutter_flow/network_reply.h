#pragma once
// Waiting for a network reply with a deadline.

#include <qcoro/qcorotask.h>

#include <chrono>

class QNetworkReply;

namespace solvane {

// Waits until `reply` has finished, aborting it once `deadline` has passed. True when it was
// aborted for the deadline. The reply stays the caller's.
QCoro::Task<bool> finishWithin(QNetworkReply* reply, std::chrono::milliseconds deadline);

} // namespace solvane
