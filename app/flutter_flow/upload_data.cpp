#include "flutter_flow/upload_data.h"

#include "auth/auth_util.h"
#include "plugins/file_selector/file_selector_client.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::function<qint64()>& uploadClock() {
    static std::function<qint64()> clock;
    return clock;
}

qint64 nowMicros() {
    if (uploadClock()) {
        return uploadClock()();
    }
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

struct LoadedFiles {
    QList<QByteArray> contents;
    std::string error;
};

// Runs on a worker thread: a large file must not stall the interface while it is read.
LoadedFiles loadAll(const QStringList& paths) {
    LoadedFiles loaded;
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            loaded.error = "Could not read " + QFileInfo(path).fileName().toStdString() + ": " +
                           file.errorString().toStdString();
            return loaded;
        }
        QByteArray content = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            loaded.error = "Could not read " + QFileInfo(path).fileName().toStdString() + ": " +
                           file.errorString().toStdString();
            return loaded;
        }
        loaded.contents.append(std::move(content));
    }
    return loaded;
}

} // namespace

FFUploadedFile SelectedFile::toUploadedFile() const {
    return FFUploadedFile(storagePath_.section(QLatin1Char('/'), -1), bytes_, std::nullopt, std::nullopt,
                          std::nullopt, originalFilename_);
}

QString uploadStoragePath(const QString& uid, qint64 micros, int index, const QString& fileName) {
    // The prefix ends in "uploads", never in "/", so it is joined as it is.
    const QString prefix = QStringLiteral("users/") + uid + QStringLiteral("/uploads");
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? fileName : fileName.mid(dot + 1);
    return prefix + QLatin1Char('/') + QString::number(micros) + QLatin1Char('_') + QString::number(index) +
           QLatin1Char('.') + extension;
}

QCoro::Task<std::optional<QList<SelectedFile>>> selectFiles() {
    using solvane::engine::MethodReply;
    const MethodReply reply = co_await solvane::plugins::FileSelectorClient::openFiles();
    if (reply.kind == MethodReply::Kind::NotImplemented) {
        throw std::runtime_error("The file-open dialog is not available");
    }
    if (reply.kind == MethodReply::Kind::Error) {
        throw std::runtime_error("The file-open dialog failed: " + reply.code +
                                 (reply.message.empty() ? std::string() : ": " + reply.message));
    }
    if (reply.result.isNull()) {
        co_return std::nullopt;
    }
    const auto* list = reply.result.getIf<solvane::engine::EncodableList>();
    if (!list) {
        throw std::runtime_error("The file-open dialog answered something other than a list of paths");
    }
    QStringList paths;
    for (const auto& item : *list) {
        const auto* path = item.getIf<std::string>();
        if (!path) {
            throw std::runtime_error("The file-open dialog answered something other than a list of paths");
        }
        paths.append(QString::fromStdString(*path));
    }
    if (paths.isEmpty()) {
        co_return std::nullopt;
    }

    // (The work and its future are named locals: g++ 12 destroys a lambda temporary inside a
    // co_await expression twice.)
    auto work = [paths] { return loadAll(paths); };
    QFuture<LoadedFiles> future = QtConcurrent::run(work);
    LoadedFiles loaded = co_await future;
    if (!loaded.error.empty()) {
        throw std::runtime_error(loaded.error);
    }

    const QString uid = currentUserUid();
    QList<SelectedFile> files;
    files.reserve(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString name = QFileInfo(paths.at(i)).fileName();
        files.append(SelectedFile(uploadStoragePath(uid, nowMicros(), static_cast<int>(i), name),
                                  loaded.contents.at(i), name));
    }
    co_return files;
}

void setUploadClockForTests(std::function<qint64()> microsSinceEpoch) {
    uploadClock() = std::move(microsSinceEpoch);
}
