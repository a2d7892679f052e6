// The server-sent-events reader: any chunking of a stream gives the same result as the
// stream in one piece (also a stream cut inside a CR LF or a UTF-8 character), and a line
// that is not UTF-8 fails every chunking alike.
#include "custom_code/functions/openrouter_stream_parser.h"
#include "fuzz_check.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

using solvane::StreamDecodeError;
using solvane::StreamReader;
using solvane::StreamStep;

namespace {

struct Outcome {
    bool decodeError = false;
    StreamStep step = StreamStep::Continue;
    QString text, provider, transcript;
    QByteArray audio;
    std::optional<QString> error;
    std::string usage;
    bool sawDone = false;
    int dataEvents = 0;

    bool operator==(const Outcome&) const = default;
};

Outcome readInPieces(const QByteArray& stream, const std::vector<qsizetype>& cuts) {
    StreamReader reader([] { return qint64(0); }, 600, 1000);
    Outcome out;
    try {
        qsizetype start = 0;
        out.step = StreamStep::Continue;
        for (qsizetype cut : cuts) {
            out.step = reader.feed(stream.mid(start, cut - start));
            start = cut;
        }
        out.step = reader.feed(stream.mid(start));
        out.step = reader.finish();
    } catch (const StreamDecodeError&) {
        out.decodeError = true;
        return out; // what was gathered before the bad line is thrown away with the stream
    }
    const auto& r = reader.result();
    out.text = r.text;
    out.provider = r.provider;
    out.transcript = r.transcript;
    out.audio = r.audioBytes;
    out.error = r.error;
    out.usage = r.usage ? r.usage->dump() : std::string();
    out.sawDone = r.sawDone;
    out.dataEvents = r.dataEvents;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    // The first two bytes choose the chunking; the rest is the stream.
    const unsigned seed = data[0] | (data[1] << 8);
    const QByteArray stream(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    const Outcome whole = readInPieces(stream, {});

    std::vector<qsizetype> cuts;
    unsigned state = seed * 2654435761u + 1;
    for (qsizetype at = 0;;) {
        state = state * 1103515245u + 12345u;
        at += 1 + qsizetype((state >> 16) % 7);
        if (at >= stream.size()) {
            break;
        }
        cuts.push_back(at);
    }
    FUZZ_CHECK(readInPieces(stream, cuts) == whole);

    std::vector<qsizetype> bytewise;
    for (qsizetype at = 1; at < stream.size(); ++at) {
        bytewise.push_back(at);
    }
    FUZZ_CHECK(readInPieces(stream, bytewise) == whole);
    return 0;
}
