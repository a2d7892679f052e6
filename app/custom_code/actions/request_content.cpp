/*
 * Turns a prompt and a newline-separated list of attachment paths into the user message content as
 * ordered_json. The result is a plain string when nothing is attached or every file was written
 * into the text; otherwise it is an array of content parts. Files with a text extension that
 * decode as UTF-8 are appended to the prompt in a fenced block. Other files are read whole,
 * base64-encoded and wrapped as image, audio, video or file parts according to their extension.
 * buildUserContent runs the same work on the work pool and raises its error again on the caller's
 * side.
 */
#include "custom_code/actions/request_content.h"

#include "flutter_flow/text_util.h"
#include "flutter_flow/work_pool.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <stdexcept>

#include <nlohmann/json.hpp>
#include <qcoro/qcorofuture.h>

using nlohmann::ordered_json;

// The text is split only at '\n'. For example "a.txt\n\n  b.png " gives "a.txt" and "b.png".
QStringList splitPaths(const QString& attachmentPaths) {
    QStringList out;
    const auto pieces = QStringView(attachmentPaths).split(QLatin1Char('\n'));
    for (const QStringView piece : pieces) {
        const QString path = solvane::trimWs(piece.toString());
        if (!path.isEmpty()) {
            out.append(path);
        }
    }
    return out;
}

// "photo.JPG" gives "jpg", and "notes" gives "".
QString extOf(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return QString();
    }
    return path.mid(dot + 1).toLower();
}

bool isInlinedTextExtension(const QString& ext) {
    static const QStringList inlined = {"md", "txt", "json", "csv", "log", "yaml", "yml", "xml", "html"};
    return inlined.contains(ext);
}

QString fileNameOf(const QString& path) {
    // Whichever separator comes last wins. With neither, cut is -1 and the whole path is returned.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

namespace {

std::string toStd(const QString& s) {
    return s.toStdString();
}

// Both a failed open and an error reported after readAll throw with the path in the message, so a
// partly read file is never sent.
QByteArray readWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(
            ("cannot read attachment " + path + ": " + file.errorString()).toStdString());
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw std::runtime_error(
            ("cannot read attachment " + path + ": " + file.errorString()).toStdString());
    }
    return bytes;
}

// forceOther sends the file as a generic octet-stream file part, whatever its extension; this is
// used for text-extension files that failed UTF-8 decoding. jpg maps to image/jpeg, mov to
// video/quicktime and mpg to video/mpeg. Audio carries the bare base64 with the extension as its
// format rather than a data URL.
ordered_json filePart(const QString& ext, const QString& name, const QByteArray& bytes, bool forceOther) {
    const std::string data = bytes.toBase64().toStdString();
    static const QStringList images = {"jpg", "jpeg", "png", "webp", "gif"};
    static const QStringList audio = {"mp3", "wav"};
    static const QStringList video = {"mp4", "mpeg", "mpg", "mov", "webm"};
    if (!forceOther && images.contains(ext)) {
        const QString subtype = ext == QLatin1String("jpg") ? QStringLiteral("jpeg") : ext;
        return ordered_json{{"type", "image_url"},
                            {"image_url", {{"url", "data:image/" + toStd(subtype) + ";base64," + data}}}};
    }
    if (!forceOther && audio.contains(ext)) {
        return ordered_json{{"type", "input_audio"},
                            {"input_audio", {{"data", data}, {"format", toStd(ext)}}}};
    }
    if (!forceOther && video.contains(ext)) {
        QString subtype = ext;
        if (ext == QLatin1String("mov")) {
            subtype = QStringLiteral("quicktime");
        } else if (ext == QLatin1String("mpg")) {
            subtype = QStringLiteral("mpeg");
        }
        return ordered_json{{"type", "video_url"},
                            {"video_url", {{"url", "data:video/" + toStd(subtype) + ";base64," + data}}}};
    }
    const std::string mediaType =
        (!forceOther && ext == QLatin1String("pdf")) ? "application/pdf" : "application/octet-stream";
    return ordered_json{
        {"type", "file"},
        {"file", {{"filename", toStd(name)}, {"file_data", "data:" + mediaType + ";base64," + data}}}};
}

} // namespace

ordered_json buildUserContentNow(const QString& prompt, const QString& attachmentPaths) {
    const QStringList paths = splitPaths(attachmentPaths);
    if (paths.isEmpty()) {
        return toStd(prompt);
    }
    QString text = prompt;
    ordered_json parts = ordered_json::array();
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Paths that do not exist or that name a directory are skipped without error, while an
        // existing file that cannot be read throws from readWhole.
        if (!info.exists() || info.isDir()) {
            continue;
        }
        const QString ext = extOf(path);
        const QString name = fileNameOf(path);
        const QByteArray bytes = readWhole(path);
        bool notText = false;
        if (isInlinedTextExtension(ext)) {
            // Strict decoding: a file that is not UTF-8 goes to the model as bytes instead.
            QStringDecoder decoder(QStringDecoder::Utf8,
                                   QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
            const QString fileText = decoder.decode(bytes);
            if (!decoder.hasError()) {
                // For example, notes.md with "hi" appends: two newlines, Attached file
                // "notes.md":, then "hi" inside a ``` fence. The file gets no part of its own.
                text += QStringLiteral("\n\nAttached file \"") + name + QStringLiteral("\":\n```\n") +
                        fileText + QStringLiteral("\n```");
                continue;
            }
            // The file falls through to filePart with forceOther set, so it goes out as an
            // octet-stream file part rather than as a type chosen by its extension.
            notText = true;
        }
        parts.push_back(filePart(ext, name, bytes, notText));
    }
    // Every attachment was inlined or skipped: the result is a plain string, as in the case with
    // no attachments.
    if (parts.empty()) {
        return toStd(text);
    }
    ordered_json content = ordered_json::array();
    // The text part always comes first, followed by the file parts in path order.
    content.push_back(ordered_json{{"type", "text"}, {"text", toStd(text)}});
    for (auto& part : parts) {
        content.push_back(std::move(part));
    }
    return content;
}

QCoro::Task<ordered_json> buildUserContent(QString prompt, QString attachmentPaths) {
    // With no paths the prompt is returned directly, with no trip to the work pool.
    if (splitPaths(attachmentPaths).isEmpty()) {
        co_return toStd(prompt);
    }
    // Attachments are read and encoded whole; doing it off the UI thread keeps the window
    // responsive for large files. A read error raised there is raised again here.
    struct Outcome {
        ordered_json content;
        std::string error;
    };
    // (The work and its future are named locals: g++ 12 destroys a lambda temporary inside a
    // co_await expression twice.)
    auto work = [prompt, attachmentPaths] {
        Outcome o;
        try {
            o.content = buildUserContentNow(prompt, attachmentPaths);
        } catch (const std::exception& e) {
            o.error = e.what();
            // An exception whose what() is empty still gives a non-empty error, because an empty
            // error below means success.
            if (o.error.empty()) {
                o.error = "unknown error";
            }
        }
        return o;
    };
    QFuture<Outcome> future = solvane::runOnWorkPool(work);
    Outcome outcome = co_await future;
    // Raised on the awaiting side as std::runtime_error carrying the original message.
    if (!outcome.error.empty()) {
        throw std::runtime_error(outcome.error);
    }
    co_return std::move(outcome.content);
}
