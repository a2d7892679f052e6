#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// Documents + "/" + name, created with missing parents. Throws std::runtime_error when the
// Documents folder is unknown or the folder cannot be created.
QString solvaneUserFolder(const QString& name);

// Writes the whole file or nothing: the bytes go to a temporary file that replaces the
// target only once complete. Throws std::runtime_error on failure.
void writeFileWhole(const QString& path, const QByteArray& bytes);

// An attachment to store: its name and content.
struct MediaFile {
    QString name;
    QByteArray bytes;
};

// The chat media sub-folder for a file name: solvane_audio, solvane_video, solvane_images or
// solvane_documents.
QString mediaSubfolderFor(const QString& fileName);
// "image", "audio", "video" or "document" by the end of the name, in lower case.
QString fileTypeOfName(const QString& fileName);

// Copies the attachments into "SOLVANE Media/<chat id>/<sub-folder>", never over an existing
// file; returns the written paths joined by "\n" ("" when none was written). Never throws.
// (The workspace's form with FFUploadedFile is in uploaded_files.h.)
QString saveFilesToSolvaneMediaNow(const QList<MediaFile>& files, qint64 chatId);

// "wav", "mp3" or "pcm" (raw 16-bit mono PCM at 24 kHz).
QString audioKind(const QByteArray& bytes);
// The bytes behind a 44-byte WAV header (mono, 16-bit, 24000 Hz).
QByteArray wrapPcm16AsWav(const QByteArray& bytes);

// Pictures and audio returned by models, stored as gen_<prompt id>_<model id>.<ext> in the
// chat's media folder. None on any failure; never throws.
QCoro::Task<std::optional<QString>> saveReturnedImage(QString dataUrl, qint64 chatId, qint64 promptId,
                                                      QString modelId);
QCoro::Task<std::optional<QString>> saveReturnedAudio(QString base64Text, qint64 chatId, qint64 promptId,
                                                      QString modelId);
QCoro::Task<std::optional<QString>> saveReturnedAudioBytes(QByteArray bytes, qint64 chatId, qint64 promptId,
                                                           QString modelId);
std::optional<QString> saveReturnedImageNow(const QString& dataUrl, qint64 chatId, qint64 promptId,
                                            const QString& modelId);
std::optional<QString> saveReturnedAudioNow(const QString& base64Text, qint64 chatId, qint64 promptId,
                                            const QString& modelId);
std::optional<QString> saveReturnedAudioBytesNow(const QByteArray& bytes, qint64 chatId, qint64 promptId,
                                                 const QString& modelId);

// Base64 in either alphabet, percent-escapes decoded, missing padding added; none when the
// text is not Base64.
std::optional<QByteArray> decodeLenientBase64(const QString& text);

// Clock for the "attachment_<ms>" names; tests put in a fixed one (nullptr: system clock).
void setMediaClockForTests(qint64 (*msSinceEpoch)());
