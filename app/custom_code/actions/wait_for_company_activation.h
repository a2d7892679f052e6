#pragma once
// Waits until the backend marks a company's subscription active after its checkout: the
// company document's `subscription_status` becomes "active".

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>

namespace solvane {

struct ActivationWaitTimings {
    // How long a checkout may take before the wait gives up.
    std::chrono::milliseconds limit{600'000};
    // How soon the document is watched again after its stream failed.
    std::chrono::milliseconds retryDelay{5'000};
};
ActivationWaitTimings activationWaitTimings();
void setActivationWaitTimings(ActivationWaitTimings timings); // tests shorten them

// True once a snapshot of companies/<companyId> holds `subscription_status` "active" (exact);
// false for an empty id (nothing is read) or when the time limit passes first. A document that
// does not exist yet, another status, and failures of the document's stream (a network error,
// a refused read while the backend is still writing) do not end the wait: the document is
// watched again until the limit. Raises nothing. With an `owner` (the page that waits), the
// wait also ends, false, when the owner is destroyed, and the awaiting coroutine goes on inside
// that destruction: nobody is left to act on its outcome, and a wait left to its ten-minute
// limit, or to an event loop that will not turn again, would outlive the page and the process.
QCoro::Task<bool> waitForCompanyActivation(QString companyId, QObject* owner = nullptr);

} // namespace solvane
