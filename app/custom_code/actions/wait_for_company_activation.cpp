#include "custom_code/actions/wait_for_company_activation.h"

#include "backend/schema/companies_record.h"
#include "flutter_flow/solvane_log.h"

#include <QFuture>
#include <QPromise>
#include <QTimer>
#include <qcoro/qcorofuture.h>

#include <memory>

namespace solvane {

namespace {

ActivationWaitTimings& timingsStore() {
    static ActivationWaitTimings timings;
    return timings;
}

using plugins::DocumentStream;
using plugins::FirestoreException;
using plugins::FirestoreSnapshot;

// One wait: the listener, the time limit and the one-shot result. The first deciding event
// (an "active" snapshot or the limit) completes it; everything after is ignored.
struct ActivationWatch {
    QString path;
    QPromise<bool> promise;
    bool done = false;
    std::unique_ptr<DocumentStream> stream;
    QTimer limit;
    QTimer retry;
    bool loggedFailure = false;

    void finish(bool active) {
        if (done) {
            return;
        }
        done = true;
        limit.stop();
        retry.stop();
        promise.addResult(active);
        promise.finish();
    }

    void listen(const std::weak_ptr<ActivationWatch>& self) {
        stream = std::make_unique<DocumentStream>(
            path,
            [self](const FirestoreSnapshot& snapshot) {
                auto watch = self.lock();
                if (!watch || watch->done || !snapshot.exists) {
                    return;
                }
                const auto status = snapshot.data.find(QStringLiteral("subscription_status"));
                const QString* text = status == snapshot.data.end() ? nullptr : status->second.get<QString>();
                if (text && *text == QLatin1String("active")) {
                    watch->finish(true);
                }
            },
            [self](const FirestoreException& error) {
                auto watch = self.lock();
                if (!watch || watch->done) {
                    return;
                }
                // A paid checkout must not be given up over one failed read: watch the document
                // again shortly, until the time limit decides.
                if (!watch->loggedFailure) {
                    watch->loggedFailure = true;
                    logLine(QStringLiteral("waitForCompanyActivation: watching again after ") + error.code() +
                            QStringLiteral(": ") + error.message());
                }
                watch->retry.start();
            });
    }
};

} // namespace

ActivationWaitTimings activationWaitTimings() {
    return timingsStore();
}

void setActivationWaitTimings(ActivationWaitTimings timings) {
    timingsStore() = timings;
}

QCoro::Task<bool> waitForCompanyActivation(QString companyId, QObject* owner) {
    if (companyId.isEmpty()) {
        co_return false;
    }
    const QPointer<QObject> ownerGuard(owner);
    const ActivationWaitTimings timings = timingsStore();
    auto watch = std::make_shared<ActivationWatch>();
    watch->path = companyRef(companyId).path();
    watch->promise.start();
    QFuture<bool> result = watch->promise.future();
    std::weak_ptr<ActivationWatch> weak = watch;

    watch->limit.setSingleShot(true);
    watch->limit.setInterval(timings.limit);
    QObject::connect(&watch->limit, &QTimer::timeout, [weak] {
        if (auto w = weak.lock()) {
            w->finish(false);
        }
    });
    watch->retry.setSingleShot(true);
    watch->retry.setInterval(timings.retryDelay);
    QObject::connect(&watch->retry, &QTimer::timeout, [weak] {
        if (auto w = weak.lock(); w && !w->done) {
            w->stream.reset();
            w->listen(weak);
        }
    });
    if (ownerGuard) {
        QObject::connect(ownerGuard.data(), &QObject::destroyed, &watch->limit, [weak] {
            if (auto w = weak.lock()) {
                w->finish(false);
            }
        });
    }
    watch->limit.start();
    watch->listen(weak);

    const bool active = co_await result;
    // The listener and the timers end with the wait: a finished wait leaves nothing running.
    watch->stream.reset();
    watch->limit.stop();
    watch->retry.stop();
    co_return active;
}

} // namespace solvane
