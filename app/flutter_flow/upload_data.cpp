/*
 * Turns a file-dialog pick into in-memory attachments. selectFiles asks the file-selector plugin
 * for paths, reads every file on the work pool under a byte limit, then names each kept file with
 * a storage path built from the signed-in uid, a per-file clock reading and its position in the
 * pick. The clock and the limit are function-local statics that tests replace.
 */
#include "flutter_flow/upload_data.h"

#include "auth/auth_util.h"
#include "flutter_flow/work_pool.h"
#include "plugins/file_selector/file_selector_client.h"
#include "solvane_build_config.h"

#include <QFile>
#include <QFileInfo>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Empty unless a test sets it; nowMicros then falls back to the system clock.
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

// 0 means no override; maxAttachmentBytes treats any value of 0 or less as unset.
qint64& maxAttachmentOverride() {
    static qint64 bytes = 0;
    return bytes;
}

struct LoadedFiles {
    QList<AttachmentRead> reads;
    std::string error;
};

// Runs on a worker thread: a large file must not stall the interface while it is read.
LoadedFiles loadAll(const QStringList& paths, qint64 maxBytes) {
    // reads stays parallel to paths: a too-large file still gets its entry, so reads[i] belongs to
    // paths[i]; only an unreadable file ends the loop and fails the whole pick.
    LoadedFiles loaded;
    for (const QString& path : paths) {
        AttachmentRead read = readAttachmentFile(path, maxBytes);
        if (read.outcome == AttachmentRead::Outcome::unreadable) {
            loaded.error = "Could not read " + QFileInfo(path).fileName().toStdString() + ": " +
                           read.error.toStdString();
            return loaded;
        }
        loaded.reads.append(std::move(read));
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
    // From the last dot: "a.tar.gz" gives "gz"; a name without a dot is used whole, so "README"
    // with micros 123 and index 0 gives "123_0.README".
    const QString extension = dot < 0 ? fileName : fileName.mid(dot + 1);
    return prefix + QLatin1Char('/') + QString::number(micros) + QLatin1Char('_') + QString::number(index) +
           QLatin1Char('.') + extension;
}

qint64 maxAttachmentBytes() {
    if (maxAttachmentOverride() > 0) {
        return maxAttachmentOverride();
    }
    // The setting is in MiB: a value of 25 gives 25 × 1,048,576 = 26,214,400 bytes.
    return solvane::build::kMaxAttachmentMiB * 1024 * 1024;
}

void setMaxAttachmentBytesForTests(qint64 bytes) {
    maxAttachmentOverride() = bytes;
}

AttachmentRead readAttachmentFile(const QString& path, qint64 maxBytes) {
    AttachmentRead read;
    const QFileInfo info(path);
    // The outcome keeps its default, unreadable, on every early return that sets only error.
    if (!info.isFile()) {
        read.error = QStringLiteral("not a file");
        return read;
    }
    if (info.size() > maxBytes) {
        read.outcome = AttachmentRead::Outcome::tooLarge;
        return read;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.error = file.errorString();
        return read;
    }
    // Read in pieces up to one byte past the limit (a file may have grown since its size was
    // read); QIODevice::read(n) would reserve n bytes at once.
    constexpr qint64 kPiece = 1024 * 1024;
    QByteArray content;
    content.reserve(static_cast<qsizetype>(info.size()));
    while (!file.atEnd()) {
        // Asks for at most the bytes still allowed plus one: with maxBytes 10 and 10 already read
        // it asks for 1, and receiving it marks the file too large.
        const QByteArray piece = file.read(std::min(kPiece, maxBytes + 1 - content.size()));
        if (file.error() != QFileDevice::NoError) {
            read.error = file.errorString();
            return read;
        }
        // An empty piece without an error ends reading with what was gathered.
        if (piece.isEmpty()) {
            break;
        }
        content.append(piece);
        if (content.size() > maxBytes) {
            read.outcome = AttachmentRead::Outcome::tooLarge;
            return read;
        }
    }
    read.outcome = AttachmentRead::Outcome::read;
    read.bytes = std::move(content);
    return read;
}

QCoro::Task<std::optional<QList<SelectedFile>>> selectFiles() {
    // The limit stops one below the maximum so maxBytes + 1 in readAttachmentFile cannot overflow;
    // the tooLarge names are dropped here.
    std::optional<FileSelection> selection = co_await selectFiles(std::numeric_limits<qint64>::max() - 1);
    if (!selection) {
        co_return std::nullopt;
    }
    co_return std::move(selection->files);
}

QCoro::Task<std::optional<FileSelection>> selectFiles(qint64 maxBytesPerFile) {
    using solvane::engine::MethodReply;
    const MethodReply reply = co_await solvane::plugins::FileSelectorClient::openFiles();
    if (reply.kind == MethodReply::Kind::NotImplemented) {
        throw std::runtime_error("The file-open dialog is not available");
    }
    if (reply.kind == MethodReply::Kind::Error) {
        throw std::runtime_error("The file-open dialog failed: " + reply.code +
                                 (reply.message.empty() ? std::string() : ": " + reply.message));
    }
    // A null result is a cancel and gives none; NotImplemented and Error have already raised.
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
    // A list of no paths counts as nothing picked, like a cancel.
    if (paths.isEmpty()) {
        co_return std::nullopt;
    }

    // (The work and its future are named locals: g++ 12 destroys a lambda temporary inside a
    // co_await expression twice.)
    auto work = [paths, maxBytesPerFile] { return loadAll(paths, maxBytesPerFile); };
    // The reads run on the work pool; the coroutine resumes with all of them or with the first
    // read error.
    QFuture<LoadedFiles> future = solvane::runOnWorkPool(work);
    LoadedFiles loaded = co_await future;
    if (!loaded.error.empty()) {
        throw std::runtime_error(loaded.error);
    }

    // Read once for the whole pick, while the clock is read again for each file, so stamps within
    // one pick may differ.
    const QString uid = currentUserUid();
    FileSelection selection;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString name = QFileInfo(paths.at(i)).fileName();
        // i is the position in the pick, not among kept files: picking a, b, c with b too large
        // gives indices 0 and 2.
        if (loaded.reads.at(i).outcome == AttachmentRead::Outcome::tooLarge) {
            selection.tooLarge.append(name);
            continue;
        }
        selection.files.append(SelectedFile(uploadStoragePath(uid, nowMicros(), static_cast<int>(i), name),
                                            loaded.reads.at(i).bytes, name));
    }
    co_return selection;
}

void setUploadClockForTests(std::function<qint64()> microsSinceEpoch) {
    uploadClock() = std::move(microsSinceEpoch);
}
