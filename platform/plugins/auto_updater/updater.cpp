/*
 * Drives one update at a time through the phases Idle, Checking, Offering and Downloading.
 * checkForUpdates fetches the feed. onFeedFinished compares the newest item with this program's
 * version and calls offer, which asks the UI. On agreement, download streams the installer into a
 * QSaveFile. onDownloadFinished commits the file, checks its signature and hands it to
 * openInstaller. Every failure goes through fail, which returns to Idle and emits "error". Late
 * callbacks are guarded by QPointer, the receiver context or phase checks.
 */
#include "plugins/auto_updater/updater.h"

#include "plugins/auto_updater/update_signature.h"

#include "network/http_request.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

namespace solvane::plugins::updater {

namespace {

// The file name the download keeps: the last segment of its address, reduced to plain
// characters, so a name from the feed never leaves the download folder.
QString safeFileName(const QUrl& url) {
    // The name is the last path segment. For example, "/dl/My Setup.exe" becomes "My_Setup.exe",
    // and a path ending in "/" gives an empty name and so the fallback.
    QString name = QFileInfo(url.path()).fileName();
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    // Leading dots are stripped, so "..." becomes empty and falls back, and the result is never a
    // hidden file.
    while (name.startsWith(QLatin1Char('.'))) {
        name.remove(0, 1);
    }
    return name.isEmpty() ? QStringLiteral("solvane-update") : name.left(100);
}

// The short version is shown to the user; events always carry item.version.
QString displayVersion(const AppcastItem& item) {
    return item.shortVersion.isEmpty() ? item.version : item.shortVersion;
}

} // namespace

TimerCheckScheduler::TimerCheckScheduler()
    : timer_(std::make_unique<QTimer>()) {}

TimerCheckScheduler::~TimerCheckScheduler() = default;

void TimerCheckScheduler::start(std::chrono::seconds interval, std::function<void()> due) {
    timer_->stop();
    // Disconnects the previous callback before connecting, so a restart does not run two callbacks
    // on each tick. The timer is the context object, so the callback ends with it.
    QObject::disconnect(timer_.get(), &QTimer::timeout, nullptr, nullptr);
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), std::move(due));
    // The interval is converted to milliseconds, e.g. 3600 s becomes 3600000 ms.
    timer_->start(std::chrono::milliseconds(interval));
}

void TimerCheckScheduler::stop() {
    timer_->stop();
}

Updater::Updater(UpdaterDependencies dependencies)
    : deps_(std::move(dependencies)) {}

Updater::~Updater() {
    // The scheduler is stopped first, so no tick reaches this object while it is being destroyed.
    if (deps_.scheduler) {
        deps_.scheduler->stop();
    }
    // Replies still running go with the network manager; none may reach this half-destroyed object.
    for (network::Reply* reply : network_.findChildren<network::Reply*>()) {
        reply->disconnect(this);
    }
    // Cancels an unfinished QSaveFile, so no partial download is committed.
    discardDownload();
}

void Updater::setEventSender(EventSender sender) {
    sendEvent_ = std::move(sender);
}

void Updater::setFeedUrl(const QUrl& url) {
    feedUrl_ = url;
    restartSchedule();
}

void Updater::setScheduledCheckInterval(std::chrono::seconds interval) {
    interval_ = interval;
    restartSchedule();
}

void Updater::restartSchedule() {
    // Nothing is scheduled until both a valid feed and a positive interval are set. If the
    // interval comes first, the later setFeedUrl starts the schedule; each call restarts the timer
    // from now.
    if (!deps_.scheduler || !feedUrl_.isValid() || interval_.count() <= 0) {
        return;
    }
    // The QPointer makes a tick that arrives after the updater is gone do nothing.
    QPointer<Updater> self(this);
    deps_.scheduler->start(interval_, [self] {
        if (self) {
            self->checkForUpdates(true);
        }
    });
}

// Adds at most one field; for example, ("update-available", "version", "1.2.1+6") gives {"type":
// "update-available", "version": "1.2.1+6"}. An empty key adds nothing.
void Updater::sendEvent(const char* type, const QString& key, const QString& value) {
    if (!sendEvent_) {
        return;
    }
    engine::EncodableMap event{{engine::EncodableValue("type"), engine::EncodableValue(type)}};
    if (!key.isEmpty()) {
        event[engine::EncodableValue(key.toStdString())] = engine::EncodableValue(value.toStdString());
    }
    sendEvent_(event);
}

void Updater::fail(const QString& message, bool tellUser) {
    // Returns to Idle from any phase, so the next check can start.
    phase_ = Phase::Idle;
    sendEvent("error", QStringLiteral("message"), message);
    // The dialog appears only when tellUser is set and a UI exists. Failures during a download
    // pass true, since the user agreed to install.
    if (tellUser && deps_.ui) {
        deps_.ui->showError(message);
    }
}

void Updater::checkForUpdates(bool inBackground) {
    if (phase_ != Phase::Idle) {
        // A foreground request during a running check makes that check report to the user.
        // Requests during an offer or a download are ignored.
        if (phase_ == Phase::Checking && !inBackground) {
            foreground_ = true;
        }
        return;
    }
    phase_ = Phase::Checking;
    foreground_ = !inBackground;
    sendEvent("checking");
    // The feed address is read when the request is sent, so changing it mid-check affects only the
    // next check.
    network::Request request = network::request(feedUrl_);
    request.transferTimeout = deps_.feedTimeout;
    network::Reply* reply = network::send(network_, request, "GET");
    // With this object as the context, the slot cannot run after the updater is destroyed.
    connect(reply, &network::Reply::finished, this, [this, reply] { onFeedFinished(reply); });
}

void Updater::onFeedFinished(network::Reply* reply) {
    // deleteLater keeps the reply readable for the rest of this method.
    reply->deleteLater();
    const int status = reply->status();
    // A status of 0 passes this test and is left to the error check below.
    if (status != 0 && status != 200) {
        fail(QStringLiteral("the update feed answered HTTP %1").arg(status), foreground_);
        return;
    }
    if (reply->error() != network::ReplyError::None) {
        fail(QStringLiteral("cannot read the update feed: ") + reply->errorText(), foreground_);
        return;
    }
    // Enclosure addresses are resolved against the reply's own address.
    const AppcastParse feed = parseAppcast(reply->readAll(), reply->url());
    if (!feed.error.isEmpty()) {
        fail(QStringLiteral("the update feed is malformed: ") + feed.error, foreground_);
        return;
    }
    const auto current = parseVersion(deps_.currentVersion);
    if (!current) {
        fail(QStringLiteral("this program's version is unreadable"), foreground_);
        return;
    }
    const AppcastItem* newest = newestItem(feed.items);
    // An equal or older release means no update. For example, current 1.2.1+6 against feed 1.2.1
    // compares [1,2,1,0] with [1,2,1,6], which is older.
    if (!newest || compareVersions(*parseVersion(newest->version), *current) <= 0) {
        phase_ = Phase::Idle;
        sendEvent("no-update");
        if (foreground_ && deps_.ui) {
            deps_.ui->showUpToDate(deps_.currentVersion);
        }
        return;
    }
    offer(*newest);
}

void Updater::offer(const AppcastItem& item) {
    phase_ = Phase::Offering;
    // The event goes out before the UI is asked. Without a UI the phase falls back to Idle at
    // once.
    sendEvent("update-available", QStringLiteral("version"), item.version);
    if (!deps_.ui) {
        phase_ = Phase::Idle; // nobody can agree to the installation
        return;
    }
    // A background check that finds a release offers it too: installing is the user's choice.
    QPointer<Updater> self(this);
    deps_.ui->offerUpdate(displayVersion(item), deps_.currentVersion, [self, item](bool install) {
        // An answer that arrives after the updater is gone, or after it has left Offering, is
        // ignored.
        if (!self || self->phase_ != Phase::Offering) {
            return;
        }
        if (install) {
            self->download(item);
        } else {
            self->phase_ = Phase::Idle;
        }
    });
}

void Updater::download(const AppcastItem& item) {
    phase_ = Phase::Downloading;
    QDir folder(deps_.downloadFolder);
    // mkpath(".") creates the folder together with any missing parents.
    if (!folder.mkpath(QStringLiteral("."))) {
        fail(QStringLiteral("cannot create the download folder"), true);
        return;
    }
    // Only this user may put a file where the verified installer is opened from.
    QFile::setPermissions(folder.absolutePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a partial
    // download never appears under the final name.
    downloadFile_ = std::make_unique<QSaveFile>(folder.filePath(safeFileName(item.url)));
    if (!downloadFile_->open(QIODevice::WriteOnly)) {
        const QString error = downloadFile_->errorString();
        downloadFile_.reset();
        fail(QStringLiteral("cannot store the update: ") + error, true);
        return;
    }
    // Counts every byte received, including bytes that were never written.
    downloaded_ = 0;
    network::Request request = network::request(item.url);
    request.transferTimeout = deps_.downloadIdleTimeout;
    network::Reply* reply = network::send(network_, request, "GET");
    // Each chunk is counted before it is written. With 1000 bytes announced, chunks of 600 and 500
    // reach 1100, so the second chunk is not written and the reply is aborted. A length of 0 sets
    // no limit.
    connect(reply, &network::Reply::readyRead, this, [this, reply, length = item.length] {
        if (!downloadFile_) {
            return;
        }
        const QByteArray chunk = reply->readAll();
        downloaded_ += chunk.size();
        if (length > 0 && downloaded_ > length) {
            reply->abort(); // more than the feed announced: not the file it describes
            return;
        }
        // A short write aborts the reply; the finished handler then reports the write error.
        if (downloadFile_->write(chunk) != chunk.size()) {
            reply->abort();
        }
    });
    connect(reply, &network::Reply::finished, this, [this, reply, item] { onDownloadFinished(reply, item); });
}

void Updater::onDownloadFinished(network::Reply* reply, const AppcastItem& item) {
    reply->deleteLater();
    // The download was already discarded, so there is nothing to finish.
    if (!downloadFile_) {
        return;
    }
    // Data still unread when the reply finishes is counted and written here as well.
    const QByteArray rest = reply->readAll();
    downloaded_ += rest.size();
    const bool writeFailed =
        downloadFile_->write(rest) != rest.size() || downloadFile_->error() != QFileDevice::NoError;
    const int status = reply->status();
    QString error;
    // The first matching check supplies the message. Because size is tested before the transport
    // error, an abort for an oversized download reports the size mismatch.
    if (status != 0 && status != 200) {
        error = QStringLiteral("the download answered HTTP %1").arg(status);
    } else if (item.length > 0 && downloaded_ != item.length) {
        error = QStringLiteral("the download's size differs from the feed's");
    } else if (reply->error() != network::ReplyError::None) {
        error = QStringLiteral("the download failed: ") + reply->errorText();
    } else if (writeFailed) {
        error = QStringLiteral("cannot store the update: ") + downloadFile_->errorString();
    }
    if (!error.isEmpty()) {
        // cancelWriting throws away the temporary file.
        discardDownload();
        fail(error, true);
        return;
    }
    const QString path = downloadFile_->fileName();
    // commit moves the temporary file to its final name; the path is kept for the cleanup below.
    const bool stored = downloadFile_->commit();
    downloadFile_.reset();
    if (!stored) {
        QFile::remove(path);
        fail(QStringLiteral("cannot store the update"), true);
        return;
    }
    // Nothing that fails the signature check is kept or opened.
    if (const QString refused = checkUpdateSignature(path, item.edSignature, deps_.publicKeyBase64);
        !refused.isEmpty()) {
        QFile::remove(path);
        fail(refused, true);
        return;
    }
    // This event is sent only after the signature check passed.
    sendEvent("update-downloaded", QStringLiteral("version"), item.version);
    if (!deps_.openInstaller || !deps_.openInstaller(path)) {
        QFile::remove(path);
        fail(QStringLiteral("the installer could not be opened"), true);
        return;
    }
    // The installer is on its way; the program makes room for it.
    phase_ = Phase::Idle;
    sendEvent("before-quit-for-update", QStringLiteral("version"), item.version);
}

void Updater::discardDownload() {
    // Does nothing when no download is open, so the destructor can call it after a download has
    // finished.
    if (downloadFile_) {
        downloadFile_->cancelWriting();
        downloadFile_.reset();
    }
}

} // namespace solvane::plugins::updater
