#pragma once
// The updater behind the plugin's channels: scheduled and requested checks of the appcast, the
// offer to install a newer release, the download, the signature check, and the hand-over of a
// verified installer to the platform just before the program quits for it.

#include "engine/encodable_value.h"
#include "network/http_request.h"
#include "plugins/auto_updater/appcast.h"

#include <QObject>
#include <QPointer>
#include <QSaveFile>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

namespace solvane::plugins::updater {

// The updater's own small windows.
class UpdaterUi {
public:
    virtual ~UpdaterUi() = default;
    // Asks whether to install `newVersion`; `answer` runs once, later, with the choice.
    virtual void offerUpdate(const QString& newVersion, const QString& currentVersion,
                             std::function<void(bool install)> answer) = 0;
    virtual void showUpToDate(const QString& currentVersion) = 0;
    virtual void showError(const QString& message) = 0;
};

// Runs the background checks.
class CheckScheduler {
public:
    virtual ~CheckScheduler() = default;
    // (Re)starts: `due` runs every `interval` from now on.
    virtual void start(std::chrono::seconds interval, std::function<void()> due) = 0;
    virtual void stop() = 0;
};

// A Qt timer; intervals up to kMaxCheckIntervalSeconds.
class TimerCheckScheduler : public CheckScheduler {
public:
    TimerCheckScheduler();
    ~TimerCheckScheduler() override;
    void start(std::chrono::seconds interval, std::function<void()> due) override;
    void stop() override;

private:
    std::unique_ptr<QTimer> timer_;
};

// The longest interval a Qt timer holds (its milliseconds are an int).
inline constexpr int kMaxCheckIntervalSeconds = 2147483;

struct UpdaterDependencies {
    QByteArray publicKeyBase64; // the update-signature key
    QString currentVersion;     // this program's version, "1.2.1+6"
    std::shared_ptr<UpdaterUi> ui;
    std::shared_ptr<CheckScheduler> scheduler;
    // Hands a verified installer to the platform; true when the platform took it.
    std::function<bool(const QString& path)> openInstaller;
    QString downloadFolder; // created owner-only when missing
    std::chrono::milliseconds feedTimeout{30000};
    std::chrono::milliseconds downloadIdleTimeout{60000};
};

// The build's key and version, the Qt dialogs, a timer, the desktop's opener and a folder in the
// user's cache folder.
UpdaterDependencies defaultUpdaterDependencies();

class Updater : public QObject {
public:
    using EventSender = std::function<void(const engine::EncodableMap& event)>;

    explicit Updater(UpdaterDependencies dependencies);
    ~Updater() override;

    // Events go to `sender` (an empty one drops them).
    void setEventSender(EventSender sender);
    // Both (re)start the background schedule once the feed and the interval are known.
    void setFeedUrl(const QUrl& url);
    void setScheduledCheckInterval(std::chrono::seconds interval);
    bool hasFeedUrl() const { return feedUrl_.isValid(); }
    // Starts a check unless one is under way (a foreground request then makes the running check
    // report to the user); while an offer is open or a download runs it does nothing more.
    void checkForUpdates(bool inBackground);

private:
    enum class Phase { Idle, Checking, Offering, Downloading };

    void sendEvent(const char* type, const QString& key = {}, const QString& value = {});
    void fail(const QString& message, bool tellUser);
    void restartSchedule();
    void onFeedFinished(network::Reply* reply);
    void offer(const AppcastItem& item);
    void download(const AppcastItem& item);
    void onDownloadFinished(network::Reply* reply, const AppcastItem& item);
    void discardDownload();

    UpdaterDependencies deps_;
    EventSender sendEvent_;
    QUrl feedUrl_;
    std::chrono::seconds interval_{0};
    Phase phase_ = Phase::Idle;
    bool foreground_ = false;
    network::Client network_;
    std::unique_ptr<QSaveFile> downloadFile_;
    qint64 downloaded_ = 0;
};

} // namespace solvane::plugins::updater
