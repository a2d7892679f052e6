/*
 * Races a network reply against a one-shot timer that aborts it at the deadline.
 */
#include "flutter_flow/network_reply.h"

#include <QNetworkReply>
#include <QTimer>
#include <qcoro/qcoronetworkreply.h>

namespace solvane {

QCoro::Task<bool> finishWithin(QNetworkReply* reply, std::chrono::milliseconds deadline) {
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    timer.start(deadline);
    co_await qCoro(reply).waitForFinished();
    // Stopping the timer keeps it from aborting a reply that has already finished.
    timer.stop();
    co_return timedOut;
}

} // namespace solvane
