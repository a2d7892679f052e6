// The updater's own windows (Qt message boxes, never modal loops inside a message delivery) and
// the platform pieces of the default set-up.

#include "plugins/auto_updater/updater.h"

#include "solvane_build_config.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QStandardPaths>

namespace solvane::plugins::updater {

namespace {

QMessageBox* openBox(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons) {
    auto* box = new QMessageBox(icon, QStringLiteral("Software Update"), text, buttons);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

class DialogUi : public UpdaterUi {
public:
    void offerUpdate(const QString& newVersion, const QString& currentVersion,
                     std::function<void(bool)> answer) override {
        QMessageBox* box =
            openBox(QMessageBox::Question,
                    QStringLiteral("SOLVANE %1 is available (you have %2).\n\n"
                                   "Download and install it now? SOLVANE closes to install it.")
                        .arg(newVersion, currentVersion),
                    QMessageBox::Yes | QMessageBox::No);
        QObject::connect(box, &QMessageBox::finished, box,
                         [answer = std::move(answer)](int result) { answer(result == QMessageBox::Yes); });
        box->open();
    }
    void showUpToDate(const QString& currentVersion) override {
        openBox(QMessageBox::Information,
                QStringLiteral("You're up to date: SOLVANE %1 is the newest version.").arg(currentVersion),
                QMessageBox::Ok)
            ->open();
    }
    void showError(const QString& message) override {
        openBox(QMessageBox::Warning, QStringLiteral("The update did not succeed: %1.").arg(message),
                QMessageBox::Ok)
            ->open();
    }
};

} // namespace

UpdaterDependencies defaultUpdaterDependencies() {
    UpdaterDependencies deps;
    deps.publicKeyBase64 = QByteArray(build::kUpdatePublicKey);
    deps.currentVersion = QString::fromUtf8(build::kVersion);
    deps.ui = std::make_shared<DialogUi>();
    deps.scheduler = std::make_shared<TimerCheckScheduler>();
    // On Windows the shell runs the installer. Elsewhere the verified file goes to the desktop's
    // opener for its type (xdg-open); when that cannot start, the program stays open.
    deps.openInstaller = [](const QString& path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    deps.downloadFolder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                          QStringLiteral("/solvane/updates");
    return deps;
}

} // namespace solvane::plugins::updater
