/*
 * Stores attachments and model-returned pictures and audio under the user's Documents folder, one
 * sub-folder per chat and media kind, and sniffs or repairs returned audio on the way. Each write
 * goes through writeFileWhole, so a failed save leaves no partial file; folder creation goes
 * through makeFolder and solvaneUserFolder, which throw, and the public save functions catch that
 * and report failure as an empty string or an empty optional. Returned audio passes through
 * decodeLenientBase64, then audioKind, and raw PCM is wrapped in a WAV header before saving. The
 * coroutine forms only return the result of the matching synchronous function.
 */
#include "custom_code/actions/solvane_media.h"

#include "custom_code/actions/request_content.h"
#include "custom_code/functions/engine_text.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/text_util.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

using solvane::engine_text::safePathComponent;

namespace {

// Test hook set by setMediaClockForTests; while null, nowMs reads the system clock.
qint64 (*mediaClock)() = nullptr;

qint64 nowMs() {
    return mediaClock ? mediaClock() : QDateTime::currentMSecsSinceEpoch();
}

// The extension of a file name with its dot, when the last dot is not the first character.
QString dottedExtension(const QString& name) {
    // Requiring dot > 0 keeps a leading-dot name such as ".bashrc" without an extension, while
    // "a.tar.gz" yields ".gz".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot) : QString();
}

} // namespace

// QSaveFile writes to a temporary file and only commit() puts it at the path, so on any throw the
// target keeps its old content or stays absent.
void writeFileWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error(file.errorString().toStdString());
    }
    if (file.write(bytes) != bytes.size()) {
        // The error text is read before cancelWriting so that the thrown message describes the
        // failed write.
        const QString error = file.errorString();
        file.cancelWriting();
        throw std::runtime_error(error.toStdString());
    }
    if (!file.commit()) {
        throw std::runtime_error(file.errorString().toStdString());
    }
}

namespace {

void makeFolder(const QString& folder) {
    // mkpath also succeeds when the folder already exists, so repeated saves into one chat folder
    // do not throw.
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error(("cannot create folder " + folder).toStdString());
    }
}

// Slashes in the model id become underscores before safePathComponent, so prompt 7 and model
// "org/m" with ".png" give "gen_7_org_m.png"; the same prompt and model always map to the same
// name, and a later save replaces the earlier file.
QString generatedName(qint64 promptId, const QString& modelId, const QString& extension) {
    QString model = modelId;
    model.replace(QLatin1Char('/'), QLatin1Char('_'));
    return safePathComponent(QStringLiteral("gen_") + QString::number(promptId) + QLatin1Char('_') + model +
                             extension);
}

// Little-endian byte order, as the WAV header fields need: 36 is appended as 0x24 0 0 0.
void putLe32(QByteArray& out, quint32 v) {
    for (int i = 0; i < 4; ++i) {
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

void putLe16(QByteArray& out, quint16 v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

// Length in bytes of the MPEG audio frame whose header starts at p, or 0 when the four
// bytes are not a valid frame header.
int mpegFrameLength(const unsigned char* p) {
    // Eleven set sync bits: 0xFF in the first byte and the top three bits of the second.
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) {
        return 0;
    }
    const int version = (p[1] >> 3) & 3; // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const int layer = (p[1] >> 1) & 3;   // 0: reserved, 1: III, 2: II, 3: I
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    const int padding = (p[2] >> 1) & 1;
    // Reserved version, reserved layer, the free-format and invalid bitrate indexes and the
    // reserved rate index all reject the header, so the table lookups below never read a zero
    // bitrate or a zero rate.
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
        return 0;
    }
    static const int v1[3][15] = {
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // layer II
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // layer I
    };
    static const int v2[3][15] = {
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    };
    static const int rates[4][3] = {
        {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    // Tables are indexed by layer - 1, so layer field 1 (III) reads row 0; MPEG-2 and 2.5 share
    // the v2 tables.
    const int bitrate = (version == 3 ? v1 : v2)[layer - 1][bitrateIndex] * 1000;
    const int rate = rates[version][rateIndex];
    if (layer == 3) {
        // Layer field 3 is layer I, whose frames are counted in 4-byte slots, hence padding is
        // added before multiplying by 4.
        return (12 * bitrate / rate + padding) * 4;
    }
    if (layer == 1 && version != 3) {
        return 72 * bitrate / rate + padding;
    }
    // Example: MPEG-1 layer III, bitrate index 9 (128 kbps), rate index 0 (44100 Hz): 144 * 128000
    // / 44100 = 417 by integer division, plus the padding bit.
    return 144 * bitrate / rate + padding;
}

} // namespace

QString solvaneUserFolder(const QString& name) {
    // An empty Documents path is refused rather than building a folder relative to the working
    // directory.
    const QString documents = solvane::KnownFolders::documents();
    if (documents.isEmpty()) {
        throw std::runtime_error("no Documents folder");
    }
    const QString folder = documents + QLatin1Char('/') + name;
    makeFolder(folder);
    return folder;
}

QString mediaSubfolderFor(const QString& fileName) {
    // Matched on the lower-cased extension without its dot, so "Song.MP3" goes to solvane_audio;
    // anything unlisted, including a name with no extension, goes to solvane_documents.
    const QString ext = dottedExtension(fileName).mid(1).toLower();
    static const QStringList audio = {"mp3", "wav", "m4a", "flac"};
    static const QStringList video = {"mp4", "mov", "avi", "webm", "mpeg", "mpg"};
    static const QStringList images = {"jpg", "jpeg", "png", "gif", "webp"};
    if (audio.contains(ext)) {
        return QStringLiteral("solvane_audio");
    }
    if (video.contains(ext)) {
        return QStringLiteral("solvane_video");
    }
    if (images.contains(ext)) {
        return QStringLiteral("solvane_images");
    }
    return QStringLiteral("solvane_documents");
}

QString fileTypeOfName(const QString& fileName) {
    // Lower-cased first, so ".JPG" counts as an image; this list differs from mediaSubfolderFor's,
    // e.g. ".ogg" is audio here but files into solvane_documents there.
    const QString name = fileName.toLower();
    const auto endsWithAny = [&name](std::initializer_list<const char*> endings) {
        for (const char* e : endings) {
            if (name.endsWith(QLatin1String(e))) {
                return true;
            }
        }
        return false;
    };
    if (endsWithAny({".jpg", ".jpeg", ".png", ".webp", ".gif"})) {
        return QStringLiteral("image");
    }
    if (endsWithAny({".mp3", ".wav", ".m4a", ".aac", ".ogg", ".flac"})) {
        return QStringLiteral("audio");
    }
    if (endsWithAny({".mp4", ".mov", ".avi", ".mkv", ".webm"})) {
        return QStringLiteral("video");
    }
    return QStringLiteral("document");
}

QString saveFilesToSolvaneMediaNow(const QList<MediaFile>& files, qint64 chatId) {
    QString root;
    try {
        // Without the media root nothing can be written, so the whole call yields "" and is logged
        // once.
        root = solvaneUserFolder(QStringLiteral("SOLVANE Media"));
    } catch (const std::exception& e) {
        solvane::logLine(QStringLiteral("saveFilesToSolvaneMedia: no media folder: ") +
                         QString::fromUtf8(e.what()));
        return QString();
    }
    const QChar sep = QDir::separator();
    QStringList written;
    for (const MediaFile& file : files) {
        // Empty attachments are skipped silently and appear in no result.
        if (file.bytes.isEmpty()) {
            continue;
        }
        try {
            // Only the last component of the name counts, made safe so that the file stays
            // inside the chat's folder.
            QString name = safePathComponent(fileNameOf(solvane::trimWs(file.name)));
            // A name that cleans down to nothing gets a time-based name from nowMs, which tests
            // can pin.
            if (solvane::trimWs(name).isEmpty()) {
                name = QStringLiteral("attachment_") + QString::number(nowMs());
            }
            const QString folder = root + sep + QString::number(chatId) + sep + mediaSubfolderFor(name);
            makeFolder(folder);
            const QString ext = dottedExtension(name);
            const QString stem = name.left(name.size() - ext.size());
            QString path = folder + sep + name;
            // Existing files are never replaced: "report.pdf" becomes "report (2).pdf", then
            // "report (3).pdf", until a free path is found.
            for (int n = 2; QFileInfo::exists(path); ++n) {
                path =
                    folder + sep + stem + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + ext;
            }
            writeFileWhole(path, file.bytes);
            written.append(path);
        } catch (const std::exception& e) {
            solvane::logLine(QStringLiteral("saveFilesToSolvaneMedia: skipped ") + file.name +
                             QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
    }
    return written.join(QLatin1Char('\n'));
}

QString audioKind(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    // Only the four-character "RIFF" tag is checked; the WAVE tag is not.
    if (n >= 4 && bytes.startsWith("RIFF")) {
        return QStringLiteral("wav");
    }
    if (n >= 3 && bytes.startsWith("ID3")) {
        return QStringLiteral("mp3");
    }
    // Two bytes of frame sync alone are common in raw PCM (any sample from -32 down to -1
    // starts with 0xFF 0xFF...), so MPEG audio counts only with a complete, valid frame
    // header followed by the next frame's header, or with data ending right after the frame.
    if (n >= 4 && p[0] == 0xFF && (p[1] & 0xE0) == 0xE0) {
        // n >= 4 has been checked, so mpegFrameLength reads inside the buffer.
        const int length = mpegFrameLength(p);
        if (length > 0) {
            if (n == length) {
                return QStringLiteral("mp3");
            }
            // At least four bytes behind the first frame must exist before the next header is
            // read.
            if (n >= length + 4) {
                const unsigned char* next = p + length;
                // The 0x1E mask keeps the version and layer bits, so the second frame must be of
                // the same MPEG version and layer as the first.
                if (mpegFrameLength(next) > 0 && (next[1] & 0x1E) == (p[1] & 0x1E)) {
                    return QStringLiteral("mp3");
                }
            }
        }
    }
    // Anything not recognised is treated as raw PCM and will be wrapped as WAV by the caller.
    return QStringLiteral("pcm");
}

QByteArray wrapPcm16AsWav(const QByteArray& bytes) {
    const auto n = static_cast<quint32>(bytes.size());
    QByteArray out;
    out.reserve(44 + bytes.size());
    out.append("RIFF");
    // RIFF size counts everything after this field: 36 more header bytes plus the data.
    putLe32(out, n + 36);
    out.append("WAVE");
    out.append("fmt ");
    putLe32(out, 16);
    // Format 1 (PCM), then 1 channel; byte rate 48000 = 24000 samples per second × 2 bytes, block
    // align 2, 16 bits per sample.
    putLe16(out, 1);
    putLe16(out, 1);
    putLe32(out, 24000);
    putLe32(out, 48000);
    putLe16(out, 2);
    putLe16(out, 16);
    out.append("data");
    putLe32(out, n);
    out.append(bytes);
    return out;
}

std::optional<QByteArray> decodeLenientBase64(const QString& input) {
    QByteArray text;
    text.reserve(input.size());
    for (qsizetype i = 0; i < input.size(); ++i) {
        char16_t c = input.at(i).unicode();
        if (c == '%') {
            // A percent escape needs two more characters; "%4" at the end of the input fails.
            if (i + 2 >= input.size()) {
                return std::nullopt;
            }
            bool ok = false;
            const int v = input.mid(i + 1, 2).toInt(&ok, 16);
            if (!ok) {
                return std::nullopt;
            }
            // The escaped value then goes through the same URL-alphabet mapping and validity check
            // as a literal character.
            c = static_cast<char16_t>(v);
            i += 2;
        }
        if (c == '-') {
            c = '+';
        } else if (c == '_') {
            c = '/';
        }
        const bool valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '+' || c == '/' || c == '=';
        if (!valid) {
            return std::nullopt;
        }
        text.append(static_cast<char>(c));
    }
    // Padding may only appear as a run at the very end and be at most two characters long; "QQ=A"
    // and "Q===" both fail.
    const qsizetype firstPad = text.indexOf('=');
    if (firstPad >= 0) {
        for (qsizetype i = firstPad; i < text.size(); ++i) {
            if (text.at(i) != '=') {
                return std::nullopt;
            }
        }
        if (text.size() - firstPad > 2) {
            return std::nullopt;
        }
    }
    // A length of 4k + 1 cannot encode whole bytes, so padding could not rescue it.
    if (text.size() % 4 == 1) {
        return std::nullopt;
    }
    // Missing padding is added: "QQ" becomes "QQ==", which decodes to the single byte "A".
    while (text.size() % 4 != 0) {
        text.append('=');
    }
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding |
                                                            QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok) {
        return std::nullopt;
    }
    return decoded.decoded;
}

std::optional<QString> saveReturnedImageNow(const QString& dataUrl, qint64 chatId, qint64 promptId,
                                            const QString& modelId) {
    try {
        // Everything after the first comma is read as standard Base64; the media type before it is
        // ignored and the file is always named ".png".
        const qsizetype comma = dataUrl.indexOf(QLatin1Char(','));
        if (comma < 0) {
            return std::nullopt;
        }
        auto decoded = QByteArray::fromBase64Encoding(dataUrl.mid(comma + 1).toLatin1(),
                                                      QByteArray::Base64Encoding |
                                                          QByteArray::AbortOnBase64DecodingErrors);
        // A picture without bytes is no picture: the answer is shown without one.
        if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok || decoded.decoded.isEmpty()) {
            return std::nullopt;
        }
        const QString folder = solvaneUserFolder(QStringLiteral("SOLVANE Media")) + QLatin1Char('/') +
                               QString::number(chatId) + QStringLiteral("/solvane_images");
        makeFolder(folder);
        const QString path =
            folder + QLatin1Char('/') + generatedName(promptId, modelId, QStringLiteral(".png"));
        writeFileWhole(path, decoded.decoded);
        return path;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<QString> saveReturnedAudioBytesNow(const QByteArray& bytes, qint64 chatId, qint64 promptId,
                                                 const QString& modelId) {
    try {
        // The upper bound keeps n + 36 in the WAV header inside 32 bits.
        if (bytes.isEmpty() || bytes.size() > qsizetype(0xFFFFFFFFu - 36)) {
            return std::nullopt;
        }
        const QString kind = audioKind(bytes);
        // Only raw PCM is wrapped; WAV and MP3 bytes are stored as received.
        const QByteArray content = kind == QLatin1String("pcm") ? wrapPcm16AsWav(bytes) : bytes;
        const QString folder = solvaneUserFolder(QStringLiteral("SOLVANE Media")) + QLatin1Char('/') +
                               QString::number(chatId) + QStringLiteral("/solvane_audio");
        makeFolder(folder);
        const QString ext = kind == QLatin1String("mp3") ? QStringLiteral(".mp3") : QStringLiteral(".wav");
        const QString path = folder + QLatin1Char('/') + generatedName(promptId, modelId, ext);
        writeFileWhole(path, content);
        return path;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<QString> saveReturnedAudioNow(const QString& base64Text, qint64 chatId, qint64 promptId,
                                            const QString& modelId) {
    QString text = base64Text;
    if (text.startsWith(QLatin1String("data:"))) {
        // The search starts at 1 because "data:" has no comma; input without a comma is decoded
        // whole.
        const qsizetype comma = text.indexOf(QLatin1Char(','), 1);
        if (comma >= 0) {
            text = text.mid(comma + 1);
        }
    }
    // White space around the text is trimmed first, since whitespace inside would fail the
    // character check.
    const auto bytes = decodeLenientBase64(solvane::trimWs(text));
    if (!bytes) {
        return std::nullopt;
    }
    return saveReturnedAudioBytesNow(*bytes, chatId, promptId, modelId);
}

QCoro::Task<std::optional<QString>> saveReturnedImage(QString dataUrl, qint64 chatId, qint64 promptId,
                                                      QString modelId) {
    // Parameters are taken by value so the coroutine frame owns its copies while the task lives.
    co_return saveReturnedImageNow(dataUrl, chatId, promptId, modelId);
}

QCoro::Task<std::optional<QString>> saveReturnedAudio(QString base64Text, qint64 chatId, qint64 promptId,
                                                      QString modelId) {
    co_return saveReturnedAudioNow(base64Text, chatId, promptId, modelId);
}

QCoro::Task<std::optional<QString>> saveReturnedAudioBytes(QByteArray bytes, qint64 chatId, qint64 promptId,
                                                           QString modelId) {
    co_return saveReturnedAudioBytesNow(bytes, chatId, promptId, modelId);
}

void setMediaClockForTests(qint64 (*msSinceEpoch)()) {
    mediaClock = msSinceEpoch;
}
