/*
 * Sets up the host's auto-updater once per process and serves checks made on request. Both entry
 * points go through setUpUpdater, which waits while another set-up run is alive, returns early
 * once initialised, and otherwise performs the listener, feed address and check-interval steps in
 * that order. Each reply passes through requireAccepted, which turns a refusal into an exception;
 * initAutoUpdater only logs it, while checkForUpdatesNow reports it as a failed check. One
 * function-local UpdaterSetup holds the shared state, which the test hooks also change.
 */
#include "custom_code/actions/init_auto_updater.h"

#include "custom_code/functions/openrouter_request.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/solvane_log.h"

#include "solvane_build_config.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorosignal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace solvane {

namespace {

// `running` is a QPointer, so it reads as null once the run object is gone; `exitProcess`, when
// set, replaces the immediate process exit.
struct UpdaterSetup {
    bool initialised = false;
    QPointer<detail::AutoUpdaterSetupRun> running;
    std::function<void(int)> exitProcess;
};

UpdaterSetup& state() {
    static UpdaterSetup s;
    return s;
}

// Builds the error text from the reply: NotImplemented names the channel, and any other refusal
// gives "method: code", or "method: code: message" when a message is present. For example, code
// "E1" with an empty message on setFeedURL gives "setFeedURL: E1".
void requireAccepted(const engine::MethodReply& reply, const std::string& channel,
                     const std::string& method) {
    if (reply.ok()) {
        return;
    }
    if (reply.kind == engine::MethodReply::Kind::NotImplemented) {
        throw std::runtime_error("no implementation of " + method + " on " + channel);
    }
    throw std::runtime_error(method + ": " +
                             (reply.message.empty() ? reply.code : reply.code + ": " + reply.message));
}

// Runs the set-up steps unless they are done; the first failing step throws.
QCoro::Task<> setUpUpdater() {
    UpdaterSetup& s = state();
    // This is a loop because a waiter that resumed earlier may already have started a new run,
    // which the next check must also wait for.
    while (s.running) {
        co_await qCoro(s.running.data(), &detail::AutoUpdaterSetupRun::finished);
    }
    // A finished run that failed leaves this false, so this call tries every step again.
    if (s.initialised) {
        co_return;
    }
    auto* run = new detail::AutoUpdaterSetupRun;
    s.running = run;
    // Wakes the waiters however the steps end; they resume from the event loop.
    const std::unique_ptr<detail::AutoUpdaterSetupRun, void (*)(detail::AutoUpdaterSetupRun*)> done(
        run, [](detail::AutoUpdaterSetupRun* r) {
            // Cleared before the signal, because the QPointer would stay set until deleteLater
            // runs and woken waiters would wait on a run that has ended.
            state().running = nullptr;
            emit r->finished();
            r->deleteLater();
        });

    using plugins::AutoUpdaterClient;
    requireAccepted(co_await AutoUpdaterClient::addListener(std::make_shared<SolvaneQuitForUpdate>()),
                    plugins::kAutoUpdaterEventChannel, "listen");
    requireAccepted(co_await AutoUpdaterClient::setFeedURL(autoUpdaterFeedUrl().toStdString()),
                    plugins::kAutoUpdaterChannel, "setFeedURL");
    requireAccepted(co_await AutoUpdaterClient::setScheduledCheckInterval(kUpdateCheckIntervalSeconds),
                    plugins::kAutoUpdaterChannel, "setScheduledCheckInterval");
    // Reached only when all three replies were accepted; any throw above leaves the updater
    // uninitialised.
    s.initialised = true;
}

} // namespace

void SolvaneQuitForUpdate::onUpdaterBeforeQuitForUpdate(const std::string&) {
    if (state().exitProcess) {
        state().exitProcess(0);
        return;
    }
    // The updater is about to replace the program: end now, with the lines written so far.
    std::fflush(nullptr);
    std::_Exit(0);
}

QCoro::Task<> initAutoUpdater() {
    try {
        co_await setUpUpdater();
    } catch (...) {
        logLine(QStringLiteral("SOLVANE updater: init failed: ") + currentExceptionText());
    }
}

QCoro::Task<QString> checkForUpdatesNow() {
    try {
        // A failed set-up is reported here, once, as the failure of this check.
        co_await setUpUpdater();
        // The check runs only after a successful set-up; `false` is passed through unchanged.
        requireAccepted(co_await plugins::AutoUpdaterClient::checkForUpdates(false),
                        plugins::kAutoUpdaterChannel, "checkForUpdates");
        co_return QStringLiteral("ok");
    } catch (...) {
        logLine(QStringLiteral("SOLVANE updater: manual check failed: ") + currentExceptionText());
    }
    co_return QStringLiteral("failed");
}

bool autoUpdaterInitialised() {
    return state().initialised;
}

QString autoUpdaterFeedUrl() {
    return vendorSiteUrl() + QString::fromUtf8(build::kUpdateFeedPath);
}

void setProcessExitForTests(std::function<void(int)> exitProcess) {
    state().exitProcess = std::move(exitProcess);
}

// Only the initialised flag is cleared; a set-up that is still running stays recorded in
// `running`.
void resetAutoUpdaterForTests() {
    state().initialised = false;
    plugins::AutoUpdaterClient::resetForTests();
}

} // namespace solvane
