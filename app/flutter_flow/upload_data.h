#pragma once
// Files the user picks for a prompt: the platform's file-open dialog (through the file-selector
// plugin) and the record of one picked file. The upload notice is showUploadMessage
// (flutter_flow/ui/upload_message.h).

#include "flutter_flow/flutter_flow_util.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// One file picked in the file-open dialog (immutable).
class SelectedFile {
public:
    SelectedFile(QString storagePath, QByteArray bytes, QString originalFilename)
        : storagePath_(std::move(storagePath))
        , bytes_(std::move(bytes))
        , originalFilename_(std::move(originalFilename)) {}

    // "users/<uid>/uploads/<microseconds>_<position in the pick>.<extension>"
    const QString& storagePath() const { return storagePath_; }
    const QByteArray& bytes() const { return bytes_; }
    // The file's name as picked, with its extension.
    const QString& originalFilename() const { return originalFilename_; }

    // The attachment the workspace keeps until the send: the storage path's last part as its
    // name, the content and the picked name.
    FFUploadedFile toUploadedFile() const;

private:
    QString storagePath_;
    QByteArray bytes_;
    QString originalFilename_;
};

// "users/" + uid + "/uploads" + "/" + micros + "_" + index + "." + the part of the file name after
// its last "." (the whole name when it has none).
QString uploadStoragePath(const QString& uid, qint64 micros, int index, const QString& fileName);

// The largest file, in bytes, accepted as an attachment: the build setting
// SOLVANE_MAX_ATTACHMENT_MB. Every attachment is held in memory until it is sent and then goes
// out, encoded, with the request of each chosen model, so a larger file costs the machine far
// more than its size.
qint64 maxAttachmentBytes();
// Replaces the limit for tests; 0 or less restores the build setting.
void setMaxAttachmentBytesForTests(qint64 bytes);

// The outcome of reading one file for attaching.
struct AttachmentRead {
    enum class Outcome { read, tooLarge, unreadable };
    Outcome outcome = Outcome::unreadable;
    QByteArray bytes; // the content when read
    QString error;    // why it could not be read
};
// Reads the file at `path` when it is a readable file of at most `maxBytes` bytes. The size is
// checked before reading and the read stops after `maxBytes` + 1 bytes, so a file over the limit
// (also one that grows while it is read) is never loaded whole. Blocks: call it off the UI thread.
AttachmentRead readAttachmentFile(const QString& path, qint64 maxBytes);

// A dialog selection under a size limit: the files read, and the names of those refused for
// their size (never read).
struct FileSelection {
    QList<SelectedFile> files;
    QStringList tooLarge;
};

// As selectFiles below, but a picked file larger than `maxBytesPerFile` is left out unread and
// named in `tooLarge`; the others keep their position in the pick in their storage paths.
// Gives none when the dialog was cancelled or nothing was picked.
QCoro::Task<std::optional<FileSelection>> selectFiles(qint64 maxBytesPerFile);

// Opens the file-open dialog for several files of any type and loads each picked file. Cancelling,
// or picking nothing, gives none; otherwise one SelectedFile per file in the order of the pick,
// each stamped with the clock read for that file and the signed-in user's uid. A failing dialog
// or an unreadable file raises std::runtime_error.
QCoro::Task<std::optional<QList<SelectedFile>>> selectFiles();

// Replaces the clock of the storage paths (microseconds since 1970) for tests; an empty function
// restores the system clock.
void setUploadClockForTests(std::function<qint64()> microsSinceEpoch);
