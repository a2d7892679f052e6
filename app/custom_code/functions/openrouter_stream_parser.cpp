#include "custom_code/functions/openrouter_stream_parser.h"
#include "json/bounded_json.h"

#include <QByteArrayView>
#include <QLocale>

#include <nlohmann/json.hpp>

#include <cmath>

namespace solvane {

namespace {

using json = nlohmann::json;

bool isPresent(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && !it->is_null();
}

// Characters QString::trimmed does not remove but a full Unicode trim does.
bool needsUnicodeTrim(QByteArrayView bytes) {
    if (bytes.isEmpty()) {
        return false;
    }
    return static_cast<unsigned char>(bytes.front()) >= 0x80 ||
           static_cast<unsigned char>(bytes.back()) >= 0x80;
}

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

} // namespace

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

QString streamAbandonedMessage() {
    return QStringLiteral("No answer after 10 minutes - stream abandoned");
}

QString streamEventTooDeepMessage() {
    return QStringLiteral("Stream event nested too deeply");
}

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
        m_lastWasCr = false;
    }
    return true;
}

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
    if (!QByteArrayView(line).isValidUtf8()) {
        throw StreamDecodeError{QStringLiteral("Invalid UTF-8 in stream")};
    }
    if (msPerSecond > 0 && elapsedMs / msPerSecond > abandonAfterWholeSeconds) {
        result.error = streamAbandonedMessage();
        return StreamStep::Stop;
    }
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
    ++result.dataEvents;
    bool tooDeep = false;
    json event = json_limits::parse(
        std::string_view(payload.constData(), static_cast<std::size_t>(payload.size())), &tooDeep);
    if (tooDeep) {
        // Not an event any server of ours sends; it cannot be read safely, and skipping it
        // could hide an error, so the reading ends with one.
        result.error = streamEventTooDeepMessage();
        return StreamStep::Stop;
    }
    if (event.is_discarded() || !event.is_object()) {
        return StreamStep::Continue;
    }
    if (isPresent(event, "error")) {
        result.error = errorTextOf(event["error"]);
        return StreamStep::Stop;
    }
    if (result.provider.isEmpty() && isPresent(event, "provider")) {
        result.provider = jsonTextOf(event["provider"]);
    }
    if (auto usage = event.find("usage"); usage != event.end() && usage->is_object()) {
        result.usage = std::make_shared<const json>(std::move(*usage));
    }
    auto choices = event.find("choices");
    if (choices == event.end() || !choices->is_array() || choices->empty() || !(*choices)[0].is_object()) {
        return StreamStep::Continue;
    }
    const json& choice = (*choices)[0];
    if (isPresent(choice, "error")) {
        result.error = errorTextOf(choice["error"]);
        return StreamStep::Stop;
    }
    auto delta = choice.find("delta");
    if (delta == choice.end() || !delta->is_object()) {
        return StreamStep::Continue;
    }
    if (auto content = delta->find("content"); content != delta->end()) {
        if (content->is_string()) {
            result.text += QString::fromStdString(content->get_ref<const std::string&>());
        } else if (content->is_array()) {
            for (const json& part : *content) {
                if (!part.is_object()) {
                    continue;
                }
                auto type = part.find("type");
                if (type != part.end() && type->is_string() &&
                    type->get_ref<const std::string&>() == "text" && isPresent(part, "text")) {
                    result.text += jsonTextOf(part["text"]);
                }
            }
        }
    }
    if (auto audio = delta->find("audio"); audio != delta->end() && audio->is_object()) {
        if (isPresent(*audio, "data")) {
            if (auto bytes = decodeBase64Loose(jsonTextOf((*audio)["data"]))) {
                result.audioBytes.append(*bytes);
            }
        }
        if (isPresent(*audio, "transcript")) {
            result.transcript += jsonTextOf((*audio)["transcript"]);
        }
    }
    return StreamStep::Continue;
}

StreamStep StreamReader::handle(const QByteArray& line) {
    m_step = applyStreamLine(m_result, line, m_elapsedMs ? m_elapsedMs() : 0, m_abandonAfter, m_msPerSecond);
    return m_step;
}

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

StreamStep StreamReader::finish() {
    if (m_step != StreamStep::Continue) {
        return m_step;
    }
    m_splitter.finish([&](const QByteArray& line) { return handle(line) == StreamStep::Continue; });
    return m_step;
}

} // namespace solvane
