#pragma once

#include "flutter_flow/flutter_flow_util.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

// What the workspace screen needs of its pending attachments.

// "image", "audio", "video" or "document" from the file's name.
QString getFileType(const FFUploadedFile& file);
// All files of first, then all of second, duplicates kept.
QList<FFUploadedFile> combineUploadedFiles(const QList<FFUploadedFile>& first,
                                           const QList<FFUploadedFile>& second);
// Stores the attachments of a send in the chat's media folder; the written paths joined by "\n".
QCoro::Task<QString> saveFilesToSolvaneMedia(QList<FFUploadedFile> files, qint64 chatId);
