/*
 * Adapts uploaded files for the media helpers: a file's type comes from its name alone, two lists
 * are joined in order, and saving copies each file's name and bytes (empty when absent) into
 * MediaFile records before the synchronous save.
 */
#include "custom_code/actions/uploaded_files.h"

#include "custom_code/actions/solvane_media.h"

QString getFileType(const FFUploadedFile& file) {
    return fileTypeOfName(file.name().value_or(QString()));
}

QList<FFUploadedFile> combineUploadedFiles(const QList<FFUploadedFile>& first,
                                           const QList<FFUploadedFile>& second) {
    QList<FFUploadedFile> all = first;
    all.append(second);
    return all;
}

QCoro::Task<QString> saveFilesToSolvaneMedia(QList<FFUploadedFile> files, qint64 chatId) {
    QList<MediaFile> media;
    media.reserve(files.size());
    for (const FFUploadedFile& file : files) {
        media.append(MediaFile{file.name().value_or(QString()), file.bytes().value_or(QByteArray())});
    }
    co_return saveFilesToSolvaneMediaNow(media, chatId);
}
