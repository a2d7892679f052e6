/*
 * Turns the bytes of a server-sent-events answer into a StreamResult. SseLineSplitter cuts
 * incoming chunks into lines, carrying partial lines across chunks. applyStreamLine reads the data
 * payload of one line, adds its text, transcript, audio, provider, usage or error to the result,
 * and reports whether reading should go on, stop or end. StreamReader connects the two: it ignores
 * input after the first step that is not Continue, and it seals the result. Lone UTF-16 surrogate
 * halves are carried through JSON parsing as marker code points, turned back into halves
 * afterwards, and any half still unpaired at sealing becomes U+FFFD.
 */
#include "custom_code/functions/openrouter_stream_parser.h"
#include "json/bounded_json.h"

#include <QByteArrayView>
#include <QLocale>

#include <nlohmann/json.hpp>

#include <cmath>

namespace solvane {

namespace {

using json = nlohmann::json;

// A key whose value is null counts as absent.
bool isPresent(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && !it->is_null();
}

// Characters QString::trimmed does not remove but a full Unicode trim does.
bool needsUnicodeTrim(QByteArrayView bytes) {
    // Only the first and last bytes are checked. A byte of 0x80 or above at either end could
    // belong to multi-byte white space, so the slower path runs; if it was not white space, the
    // only cost is one decode.
    if (bytes.isEmpty()) {
        return false;
    }
    return static_cast<unsigned char>(bytes.front()) >= 0x80 ||
           static_cast<unsigned char>(bytes.back()) >= 0x80;
}

// The fast path removes ASCII white space only. The slow path decodes UTF-8, which applyStreamLine
// has already checked before calling this.
QByteArray trimPayload(QByteArrayView payload) {
    QByteArray trimmed = payload.toByteArray().trimmed();
    if (!needsUnicodeTrim(trimmed)) {
        return trimmed;
    }
    // Rare: non-ASCII white space (or U+FEFF) around the payload.
    QString text = QString::fromUtf8(trimmed);
    qsizetype start = 0;
    qsizetype end = text.size();
    auto isSpace = [](QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; };
    while (start < end && isSpace(text.at(start))) {
        ++start;
    }
    while (end > start && isSpace(text.at(end - 1))) {
        --end;
    }
    return text.mid(start, end - start).toUtf8();
}

// An object whose "message" is missing or null gives the fixed "Stream error". A string, or any
// other value, is turned into text through jsonTextOf.
QString errorTextOf(const json& value) {
    if (value.is_object()) {
        auto it = value.find("message");
        if (it == value.end() || it->is_null()) {
            return QStringLiteral("Stream error");
        }
        return jsonTextOf(*it);
    }
    return jsonTextOf(value);
}

// Standard Base64 with padding restored; the URL-safe alphabet is accepted as well.
std::optional<QByteArray> decodeBase64Loose(const QString& text) {
    // '-' and '_' are mapped to '+' and '/', and '=' is added until the length is a multiple of 4,
    // so "YQ" becomes "YQ==". If decoding then fails, the result is none, and the caller drops
    // that audio chunk.
    QByteArray data = text.toLatin1();
    data.replace('-', '+').replace('_', '/');
    while (data.size() % 4 != 0) {
        data.append('=');
    }
    auto decoded = QByteArray::fromBase64Encoding(data, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return *decoded;
}

// Servers cut a model's text between events wherever a token ends, and a token can end
// between the two halves of a UTF-16 surrogate pair: one event carries "...\ud83c", the next
// "\udf89...". Each event is valid JSON, but the JSON library refuses a lone half and UTF-8
// cannot hold one. So before parsing, a lone half is rewritten to a marker: the noncharacter
// U+FDD0 (set aside for a program's internal use) followed by U+F0000 + (half - 0xD800). A real
// U+FDD0 in such an event becomes U+FDD0 followed by kMarkedFdd0, so the rewriting is undone
// exactly. The event's texts are then taken back to UTF-16 with the lone halves in place, and
// the halves meet again in the gathered text.
constexpr char32_t kMarker = 0xFDD0;
constexpr char32_t kMarkedBase = 0xF0000;
constexpr char32_t kMarkedFdd0 = kMarkedBase + 0x800;

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The value of "\uXXXX" starting at text[at], or -1.
int unicodeEscapeAt(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') {
        return -1;
    }
    int value = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

bool isHighSurrogate(int v) {
    return v >= 0xD800 && v <= 0xDBFF;
}
bool isLowSurrogate(int v) {
    return v >= 0xDC00 && v <= 0xDFFF;
}

// The payload with its lone surrogate escapes marked, or none when it has none.
std::optional<std::string> markLoneSurrogates(std::string_view text) {
    if (text.find("\\u") == std::string_view::npos) {
        return std::nullopt;
    }
    std::string out;
    bool lone = false;
    bool inString = false;
    std::size_t copied = 0;
    const auto mark = [&](std::size_t from, std::size_t length, char32_t code) {
        out.append(text.substr(copied, from - copied));
        appendUtf8(out, kMarker);
        appendUtf8(out, code);
        copied = from + length;
    };
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        // Only text inside JSON strings is scanned. Outside a string, the only character that
        // matters is the quote that opens one.
        if (!inString) {
            inString = c == '"';
            ++i;
            continue;
        }
        if (c == '"') {
            inString = false;
            ++i;
        } else if (c == '\xEF' && text.substr(i, 3) == "\xEF\xB7\x90") {
            // A raw U+FDD0 is marked as well, so that unmarked can tell a real FDD0 from the start
            // of a marked half.
            mark(i, 3, kMarkedFdd0);
            i += 3;
        } else if (c != '\\') {
            ++i;
        } else if (const int v = unicodeEscapeAt(text, i); v < 0) {
            i += 2; // another escape: its second character cannot end the string
        } else if (v == int(kMarker)) {
            mark(i, 6, kMarkedFdd0);
            i += 6;
        } else if (isHighSurrogate(v) && isLowSurrogate(unicodeEscapeAt(text, i + 6))) {
            i += 12; // a whole pair
        } else if (isHighSurrogate(v) || isLowSurrogate(v)) {
            mark(i, 6, kMarkedBase + char32_t(v - 0xD800));
            lone = true;
            i += 6;
        } else {
            i += 6;
        }
    }
    // The marked copy is returned only when at least one lone half was found. Otherwise the
    // payload is parsed unchanged, and a real FDD0 in it passes through untouched.
    if (!lone) {
        return std::nullopt;
    }
    out.append(text.substr(copied));
    return out;
}

// Undoes markLoneSurrogates on one text of the event.
QString unmarked(QString text) {
    if (!text.contains(QChar(char16_t(kMarker)))) {
        return text;
    }
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).unicode() == kMarker && i + 2 < text.size() && text.at(i + 1).isHighSurrogate() &&
            text.at(i + 2).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(text.at(i + 1), text.at(i + 2));
            if (code >= kMarkedBase && code <= kMarkedFdd0) {
                out += code == kMarkedFdd0 ? QChar(char16_t(kMarker))
                                           : QChar(char16_t(0xD800 + (code - kMarkedBase)));
                i += 2;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

// Where the parser gave up on a payload, for the trace of a skipped event (its bytes may be the
// user's or the model's words, which stay out of the log).
QString parseFailureOf(std::string_view payload) {
    try {
        const json parsed = json::parse(payload.begin(), payload.end());
        (void)parsed;
    } catch (const json::parse_error& e) {
        return QStringLiteral("not JSON at byte %1 of %2").arg(e.byte).arg(payload.size());
    } catch (const std::exception&) {
    }
    return QStringLiteral("not JSON (%1 bytes)").arg(payload.size());
}

} // namespace

// Accepts {"error": "text"} or {"error": {"message": ...}}, using the bounded parser. Non-JSON
// input, a non-object, or any other shape gives none.
std::optional<QString> serverErrorMessage(const QByteArray& body) {
    auto parsed =
        json_limits::parse(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
    if (parsed.is_discarded() || !parsed.is_object()) {
        return std::nullopt;
    }
    auto error = parsed.find("error");
    if (error == parsed.end()) {
        return std::nullopt;
    }
    if (error->is_string()) {
        return jsonTextOf(*error);
    }
    if (error->is_object()) {
        auto message = error->find("message");
        if (message != error->end() && !message->is_null()) {
            return jsonTextOf(*message);
        }
    }
    return std::nullopt;
}

// Valid high-low pairs are stepped over. Any other surrogate half becomes U+FFFD. This runs on
// gathered text, after halves from consecutive events have already been joined.
void closeLoneSurrogates(QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            text[i] = QChar::ReplacementCharacter;
        }
    }
}

// A whole-number float below 1e15 keeps one decimal, so 3.0 gives "3.0", while 2.5 uses the
// shortest form. Null gives an empty string, and arrays and objects give their compact dump.
QString jsonTextOf(const json& value) {
    switch (value.type()) {
    case json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string&>());
    case json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case json::value_t::number_integer:
        return QString::number(value.get<qint64>());
    case json::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case json::value_t::number_float: {
        double d = value.get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) {
            return QString::number(d, 'f', 1);
        }
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case json::value_t::null:
        return QString();
    default:
        return QString::fromStdString(value.dump());
    }
}

// The wording is fixed. It matches the default of 600 seconds, not a scaled setting.
QString streamAbandonedMessage() {
    return QStringLiteral("No answer after 10 minutes - stream abandoned");
}

QString unreadableStreamMessage() {
    return QStringLiteral("No event of the answer could be read");
}

QString streamEventTooDeepMessage() {
    return QStringLiteral("Stream event nested too deeply");
}

// CR, LF and CRLF each end one line, and empty lines are passed on as empty. m_lastWasCr lets a
// CRLF split across two chunks count once: when a chunk ends in "\r", a "\n" at the start of the
// next chunk is skipped. When onLine returns false, the rest of the chunk is neither read nor
// kept.
bool SseLineSplitter::feed(const char* data, qsizetype size,
                           const std::function<bool(const QByteArray&)>& onLine) {
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        char c = data[i];
        if (c != '\n' && c != '\r') {
            continue;
        }
        if (c == '\n' && m_lastWasCr && i == start && m_pending.isEmpty()) {
            // The LF of a CRLF whose CR ended the previous line.
            m_lastWasCr = false;
            start = i + 1;
            continue;
        }
        QByteArray line;
        if (m_pending.isEmpty()) {
            line = QByteArray(data + start, i - start);
        } else {
            m_pending.append(data + start, i - start);
            line = std::move(m_pending);
            m_pending = QByteArray();
        }
        m_lastWasCr = (c == '\r');
        start = i + 1;
        if (!onLine(line)) {
            return false;
        }
    }
    if (start < size) {
        m_pending.append(data + start, size - start);
        // A tail with bytes in it means that the next LF cannot complete a CRLF.
        m_lastWasCr = false;
    }
    return true;
}

// Passes on a last line that had no line ending, then clears it, so a second call passes on
// nothing.
bool SseLineSplitter::finish(const std::function<bool(const QByteArray&)>& onLine) {
    if (m_pending.isEmpty()) {
        return true;
    }
    QByteArray line = std::move(m_pending);
    m_pending = QByteArray();
    return onLine(line);
}

StreamStep applyStreamLine(StreamResult& result, const QByteArray& line, qint64 elapsedMs,
                           qint64 abandonAfterWholeSeconds, qint64 msPerSecond) {
    // Each line is checked for valid UTF-8 before anything else. Invalid bytes throw
    // StreamDecodeError instead of returning a step.
    if (!QByteArrayView(line).isValidUtf8()) {
        throw StreamDecodeError{QStringLiteral("Invalid UTF-8 in stream")};
    }
    // The abandon check runs on every line, including comment lines, and uses integer division.
    // For example, 600999 ms / 1000 = 600, which is not above 600, so reading continues; at 601000
    // ms it stops. A msPerSecond of 0 turns the check off.
    if (msPerSecond > 0 && elapsedMs / msPerSecond > abandonAfterWholeSeconds) {
        result.error = streamAbandonedMessage();
        return StreamStep::Stop;
    }
    // Comment lines, blank lines and other fields such as "event:" are skipped.
    if (line.isEmpty() || line.startsWith(':') || !line.startsWith("data:")) {
        return StreamStep::Continue;
    }
    QByteArray payload = trimPayload(QByteArrayView(line).sliced(5));
    if (payload == "[DONE]") {
        result.sawDone = true;
        return StreamStep::Done;
    }
    if (payload.isEmpty()) {
        return StreamStep::Continue;
    }
    // The counter includes events that later fail to parse.
    ++result.dataEvents;
    const std::string_view raw(payload.constData(), static_cast<std::size_t>(payload.size()));
    const std::optional<std::string> marked = markLoneSurrogates(raw);
    const std::string_view text = marked ? std::string_view(*marked) : raw;
    result.loneHalves = result.loneHalves || marked.has_value();
    const auto textOf = [&marked](const json& value) {
        return marked ? unmarked(jsonTextOf(value)) : jsonTextOf(value);
    };
    bool tooDeep = false;
    json event = json_limits::parse(text, &tooDeep);
    if (tooDeep) {
        // Not an event any server of ours sends; it cannot be read safely, and skipping it
        // could hide an error, so the reading ends with one.
        result.error = streamEventTooDeepMessage();
        return StreamStep::Stop;
    }
    if (event.is_discarded()) {
        // Every unreadable event is counted, but only the first one's position is kept. Reading
        // continues.
        if (result.unreadableEvents++ == 0) {
            result.firstUnreadable = parseFailureOf(text);
        }
        return StreamStep::Continue;
    }
    // Valid JSON that is not an object, such as an array, is skipped without being counted as
    // unreadable.
    if (!event.is_object()) {
        return StreamStep::Continue;
    }
    const auto unmarkedError = [&marked](const json& value) {
        return marked ? unmarked(errorTextOf(value)) : errorTextOf(value);
    };
    if (isPresent(event, "error")) {
        result.error = unmarkedError(event["error"]);
        return StreamStep::Stop;
    }
    // The first provider that is not null is kept, and later ones are ignored.
    if (result.provider.isEmpty() && isPresent(event, "provider")) {
        result.provider = textOf(event["provider"]);
    }
    if (auto usage = event.find("usage"); usage != event.end() && usage->is_object()) {
        // A later usage object replaces an earlier one. It is moved out of the event, which reads
        // no more usage after this.
        result.usage = std::make_shared<const json>(std::move(*usage));
    }
    auto choices = event.find("choices");
    if (choices == event.end() || !choices->is_array() || choices->empty() || !(*choices)[0].is_object()) {
        return StreamStep::Continue;
    }
    // Only the first choice is read.
    const json& choice = (*choices)[0];
    if (isPresent(choice, "error")) {
        result.error = unmarkedError(choice["error"]);
        return StreamStep::Stop;
    }
    // finish_reason only sets the flag; reading goes on until [DONE], an error, or the end of
    // input.
    result.sawFinish = result.sawFinish || isPresent(choice, "finish_reason");
    auto delta = choice.find("delta");
    if (delta == choice.end() || !delta->is_object()) {
        return StreamStep::Continue;
    }
    if (auto content = delta->find("content"); content != delta->end()) {
        if (content->is_string()) {
            result.text += textOf(*content);
        } else if (content->is_array()) {
            for (const json& part : *content) {
                if (!part.is_object()) {
                    continue;
                }
                auto type = part.find("type");
                if (type != part.end() && type->is_string() &&
                    type->get_ref<const std::string&>() == "text" && isPresent(part, "text")) {
                    result.text += textOf(part["text"]);
                }
            }
        }
    }
    if (auto audio = delta->find("audio"); audio != delta->end() && audio->is_object()) {
        if (isPresent(*audio, "data")) {
            // Audio data is Base64, so it is not unmarked. A chunk that cannot be decoded is
            // dropped without an error.
            if (auto bytes = decodeBase64Loose(jsonTextOf((*audio)["data"]))) {
                result.audioBytes.append(*bytes);
            }
        }
        if (isPresent(*audio, "transcript")) {
            result.transcript += textOf((*audio)["transcript"]);
        }
    }
    return StreamStep::Continue;
}

// Without an elapsed-time function the elapsed time is 0, so the abandon rule never fires. Any
// step other than Continue seals the result at once and is stored, so later calls to feed and
// finish return that step without reading.
StreamStep StreamReader::handle(const QByteArray& line) {
    m_step = applyStreamLine(m_result, line, m_elapsedMs ? m_elapsedMs() : 0, m_abandonAfter, m_msPerSecond);
    if (m_step != StreamStep::Continue) {
        seal();
    }
    return m_step;
}

// Runs only when some event had lone halves. By this point, halves from neighbouring events have
// joined in the gathered text, and the ones still unpaired are replaced. Running it again changes
// nothing, because no lone half remains.
void StreamReader::seal() {
    if (!m_result.loneHalves) {
        return;
    }
    closeLoneSurrogates(m_result.text);
    closeLoneSurrogates(m_result.transcript);
    closeLoneSurrogates(m_result.provider);
    if (m_result.error) {
        closeLoneSurrogates(*m_result.error);
    }
}

// linesSeen counts every line passed to handle, including the one that stopped reading.
StreamStep StreamReader::feed(const QByteArray& chunk, int* linesSeen) {
    if (m_step != StreamStep::Continue) {
        return m_step;
    }
    m_splitter.feed(chunk.constData(), chunk.size(), [&](const QByteArray& line) {
        if (linesSeen != nullptr) {
            ++*linesSeen;
        }
        return handle(line) == StreamStep::Continue;
    });
    return m_step;
}

// Passes on an unterminated last line. If the stream ended with neither [DONE] nor an error, the
// result is still sealed and Continue is returned, which shows the caller that no end marker came.
StreamStep StreamReader::finish() {
    if (m_step != StreamStep::Continue) {
        return m_step;
    }
    m_splitter.finish([&](const QByteArray& line) { return handle(line) == StreamStep::Continue; });
    if (m_step == StreamStep::Continue) {
        seal();
    }
    return m_step;
}

// Drops any partial line still waiting and only seals what has been gathered.
StreamStep StreamReader::finishBrokenOff() {
    if (m_step == StreamStep::Continue) {
        seal();
    }
    return m_step;
}

} // namespace solvane
