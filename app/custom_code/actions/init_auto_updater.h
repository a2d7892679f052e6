#pragma once
// Setting up the host's auto-updater: once per process, the feed address and a daily background
// check; a check on request; and the end of the process when the updater quits to install.

#include "plugins/auto_updater/auto_updater_client.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace solvane {

inline constexpr int kUpdateCheckIntervalSeconds = 86400;

// The application's updater listener: only the quit for an update has an effect, and it ends the
// process at once with exit code 0 (nothing is saved or closed first).
class SolvaneQuitForUpdate : public plugins::UpdaterListener {
public:
    void onUpdaterBeforeQuitForUpdate(const std::string& version) override;
};

// Sets the updater up unless that was done already: adds a SolvaneQuitForUpdate, sets the feed
// address and the check interval, then marks the updater initialised. A failure writes
// "SOLVANE updater: init failed: <error>" and leaves it uninitialised for the next call. A call
// while another set-up runs waits for that one instead of repeating it. Never throws.
QCoro::Task<> initAutoUpdater();

// Sets the updater up when needed, then asks for a foreground check. "ok" once the updater took
// the request (it shows its own window), else "failed" after one line
// "SOLVANE updater: manual check failed: <error>".
QCoro::Task<QString> checkForUpdatesNow();

bool autoUpdaterInitialised();

// The appcast's address: the vendor's site (SOLVANE_SITE_BASE replaces it for local runs) and the
// feed path of the build settings.
QString autoUpdaterFeedUrl();

namespace detail {
// Alive while one set-up runs; calls that arrive meanwhile wait for its `finished`.
class AutoUpdaterSetupRun : public QObject {
    Q_OBJECT
signals:
    void finished();
};
} // namespace detail

// Replaces the process exit for tests; an empty function restores it.
void setProcessExitForTests(std::function<void(int)> exitProcess);
// Forgets the set-up and the updater's listeners (tests only).
void resetAutoUpdaterForTests();

} // namespace solvane
