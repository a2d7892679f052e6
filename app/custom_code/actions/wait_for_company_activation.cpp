#include "custom_code/actions/wait_for_company_activation.h"

#include "backend/schema/companies_record.h"
#include "flutter_flow/solvane_log.h"

#include <QTimer>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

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
// (an "active" snapshot, the limit, the owner going) completes it; everything after is ignored.
struct ActivationWatch {
    QString path;
    std::optional<bool> result;
    std::coroutine_handle<> waiting;
    std::unique_ptr<DocumentStream> stream;
    QTimer limit;
    QTimer retry;
    bool loggedFailure = false;

    bool done() const { return result.has_value(); }

    void finish(bool active) {
        if (done()) {
            return;
        }
        result = active;
        limit.stop();
        retry.stop();
    }

    // The waiting coroutine goes on here, at once.
    void resumeWaiting() {
        if (auto handle = std::exchange(waiting, {})) {
            handle.resume();
        }
    }

    // From inside the stream's or a timer's own handler the waiting coroutine goes on with the
    // next turn of the event loop, since it ends the stream and the timers.
    static void resumeSoon(const std::weak_ptr<ActivationWatch>& self) {
        QTimer::singleShot(0, [self] {
            if (auto watch = self.lock()) {
                watch->resumeWaiting();
            }
        });
    }

    void listen(const std::weak_ptr<ActivationWatch>& self) {
        stream = std::make_unique<DocumentStream>(
            path,
            [self](const FirestoreSnapshot& snapshot) {
                auto watch = self.lock();
                if (!watch || watch->done() || !snapshot.exists) {
                    return;
                }
                const auto status = snapshot.data.find(QStringLiteral("subscription_status"));
                const QString* text = status == snapshot.data.end() ? nullptr : status->second.get<QString>();
                if (text && *text == QLatin1String("active")) {
                    watch->finish(true);
                    resumeSoon(self);
                }
            },
            [self](const FirestoreException& error) {
                auto watch = self.lock();
                if (!watch || watch->done()) {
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

struct ActivationAwaiter {
    std::shared_ptr<ActivationWatch> watch;

    bool await_ready() const noexcept { return watch->done(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { watch->waiting = handle; }
    bool await_resume() const noexcept { return *watch->result; }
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
    std::weak_ptr<ActivationWatch> weak = watch;

    watch->limit.setSingleShot(true);
    watch->limit.setInterval(timings.limit);
    QObject::connect(&watch->limit, &QTimer::timeout, [weak] {
        if (auto w = weak.lock(); w && !w->done()) {
            w->finish(false);
            ActivationWatch::resumeSoon(weak);
        }
    });
    watch->retry.setSingleShot(true);
    watch->retry.setInterval(timings.retryDelay);
    QObject::connect(&watch->retry, &QTimer::timeout, [weak] {
        if (auto w = weak.lock(); w && !w->done()) {
            w->stream.reset();
            w->listen(weak);
        }
    });
    if (ownerGuard) {
        // The owner's destruction ends the wait at once, inside it: nothing of the wait is left
        // for an event loop that may never turn again (the page went as the program ends).
        QObject::connect(ownerGuard.data(), &QObject::destroyed, &watch->limit, [weak] {
            if (auto w = weak.lock()) {
                w->finish(false);
                w->resumeWaiting();
            }
        });
    }
    watch->limit.start();
    watch->listen(weak);

    // A named awaiter: g++ 12 miscounts a shared_ptr held by a temporary inside co_await.
    ActivationAwaiter outcome{watch};
    const bool active = co_await outcome;
    // The listener and the timers end with the wait: a finished wait leaves nothing running.
    watch->stream.reset();
    watch->limit.stop();
    watch->retry.stop();
    co_return active;
}

} // namespace solvane
