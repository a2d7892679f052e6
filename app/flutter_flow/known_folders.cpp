#include "flutter_flow/known_folders.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace solvane::KnownFolders {

namespace {

struct Overrides {
    QMutex mutex;
    QString applicationData;
    QString documents;
};

Overrides& overrides() {
    static Overrides o;
    return o;
}

} // namespace

QString applicationData() {
    {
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
    QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (path.isEmpty()) {
        path = QDir::homePath() + QStringLiteral("/Documents");
    }
    return path;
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
