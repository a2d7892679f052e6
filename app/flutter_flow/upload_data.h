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

// Opens the file-open dialog for several files of any type and loads each picked file. Cancelling,
// or picking nothing, gives none; otherwise one SelectedFile per file in the order of the pick,
// each stamped with the clock read for that file and the signed-in user's uid. A failing dialog
// or an unreadable file raises std::runtime_error.
QCoro::Task<std::optional<QList<SelectedFile>>> selectFiles();

// Replaces the clock of the storage paths (microseconds since 1970) for tests; an empty function
// restores the system clock.
void setUploadClockForTests(std::function<qint64()> microsSinceEpoch);
