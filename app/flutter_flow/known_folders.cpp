/*
 * Resolves the program's data, Documents and asset folders. Each getter first returns a non-empty
 * override set through the matching setter, else asks the platform. The overrides sit in one
 * function-local static behind its own mutex, so setters and getters may be called from any
 * thread. Setting an empty text makes the getter fall back to the platform again.
 */
#include "flutter_flow/known_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#endif

namespace solvane::KnownFolders {

namespace {

struct Overrides {
    QMutex mutex;
    QString applicationData;
    QString documents;
    QString assets;
};

Overrides& overrides() {
    static Overrides o;
    return o;
}

} // namespace

QString applicationData() {
    {
        // The lock covers only the override check; the platform query below runs without it.
        QMutexLocker lock(&overrides().mutex);
        if (!overrides().applicationData.isEmpty()) {
            return overrides().applicationData;
        }
    }
#ifdef Q_OS_WIN
    // Roaming application data of the program, as the Windows build always kept it.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
#else
    // XDG data home (~/.local/share) with the program's own folder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/solvane");
#endif
}

QString documents() {
    {
        QMutexLocker lock(&overrides().mutex);
        if (!overrides().documents.isEmpty()) {
            return overrides().documents;
        }
    }
    // QStandardPaths can give an empty text when no Documents location is known; home/Documents is
    // used instead.
    QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (path.isEmpty()) {
        path = QDir::homePath() + QStringLiteral("/Documents");
    }
    return path;
}

QString assets() {
    {
        QMutexLocker lock(&overrides().mutex);
        if (!overrides().assets.isEmpty()) {
            return overrides().assets;
        }
    }
    QString moduleDir;
#ifdef Q_OS_UNIX
    Dl_info info{};
    // dladdr names the loaded file that contains this very function. When the code lives in a
    // shared library, the assets are therefore found beside that library rather than beside the
    // executable. If dladdr fails, or off Unix, the executable's folder is used.
    if (dladdr(reinterpret_cast<void*>(&assets), &info) != 0 && info.dli_fname) {
        moduleDir = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    }
#endif
    if (moduleDir.isEmpty()) {
        moduleDir = QCoreApplication::applicationDirPath();
    }
    // flutter_assets directly beside the module wins; otherwise data/flutter_assets is returned
    // without checking that it exists.
    const QString beside = moduleDir + QStringLiteral("/flutter_assets");
    if (QFileInfo(beside).isDir()) {
        return beside;
    }
    return moduleDir + QStringLiteral("/data/flutter_assets");
}

void setAssetsOverride(const QString& path) {
    QMutexLocker lock(&overrides().mutex);
    overrides().assets = path;
}

void setApplicationDataOverride(const QString& path) {
    QMutexLocker lock(&overrides().mutex);
    overrides().applicationData = path;
}

void setDocumentsOverride(const QString& path) {
    QMutexLocker lock(&overrides().mutex);
    overrides().documents = path;
}

} // namespace solvane::KnownFolders
