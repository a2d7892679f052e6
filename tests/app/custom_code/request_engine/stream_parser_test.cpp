/*
 * Tests StreamReader, which reads server-sent events incrementally. Bytes go in through feed(),
 * the stream ends with finish() or finishBrokenOff(), and result() returns the gathered text,
 * provider, error, audio, usage and counters. The main table feeds every stream cut at each byte
 * offset and also byte by byte, so the reader must carry partial lines, UTF-8 sequences, CR/LF
 * pairs and JSON escapes across chunks. Every reader takes a clock lambda plus 600 and 1000; the
 * abandon test shows these act as a limit in whole seconds and clock units per second. Other tests
 * cover decode failures, nesting depth, end markers, unreadable events and serverErrorMessage on a
 * whole body.
 */
#include "custom_code/functions/openrouter_stream_parser.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using solvane::StreamReader;
using solvane::StreamResult;
using solvane::StreamStep;

namespace {

// Feeds the stream cut at every given byte offset, then ends it.
StreamStep feedCut(StreamReader& reader, const std::string& stream, const std::vector<size_t>& cuts) {
    // start marks where the next chunk begins; each cut offset closes one chunk.
    size_t start = 0;
    StreamStep step = StreamStep::Continue;
    std::vector<size_t> bounds = cuts;
    // The stream size is added as the last bound so the final chunk runs to the end. For a 5-byte
    // stream cut at {2}, the reader gets bytes [0,2), then [2,5), then finish().
    bounds.push_back(stream.size());
    for (size_t end : bounds) {
        step = reader.feed(QByteArray(stream.data() + start, qsizetype(end - start)));
        start = end;
        // Once feed reports Done or Stop, the rest is not fed and finish() is not called, so the
        // returned step is the one that ended reading.
        if (step != StreamStep::Continue) {
            return step;
        }
    }
    return reader.finish();
}

// Every possible single cut and every pair of adjacent one-byte chunks must give the same
// result as the whole stream: this covers cuts inside UTF-8 characters and between CR and LF.
std::vector<std::vector<size_t>> allCuts(size_t size) {
    // The empty cut list feeds the whole stream in one call. For a 4-byte stream the list becomes
    // {}, {1}, {2}, {3}, {1,2,3}, which is size+1 sets in all.
    std::vector<std::vector<size_t>> cuts{{}};
    for (size_t i = 1; i < size; ++i) {
        cuts.push_back({i});
    }
    std::vector<size_t> bytewise;
    for (size_t i = 1; i < size; ++i) {
        bytewise.push_back(i);
    }
    cuts.push_back(bytewise);
    return cuts;
}

// One table row. The defaulted members let short rows leave out transcript, audio and cost; cost
// is checked only when a row gives one.
struct ParserCase {
    const char* name;
    std::string stream;
    StreamStep step;
    QString text;
    QString provider;
    std::optional<QString> error;
    QString transcript = {};
    QByteArray audio = {};
    std::optional<double> usageCost = {};
};

const std::string kEuro = "\xE2\x82\xAC";      // €, three bytes
const std::string kEmoji = "\xF0\x9F\x98\x80"; // 😀, four bytes

// The first row expects provider "Anthropic" even though a later event names "Other". A lone CR
// ends a line, whitespace-only data and event: lines add nothing, the last usage wins at 0.75, and
// the event after [DONE] is never read.
std::vector<ParserCase> parserCases() {
    return {
        {"TextDeltasWithCrLfCommentsAndDone",
         ": OPENROUTER PROCESSING\r\n\r\ndata: {\"provider\":\"\",\"choices\":[{\"delta\":{\"content\":\"Pr" +
             kEuro + "is \"}}]}\r\n" +
             "data: {\"provider\":\"Anthropic\",\"choices\":[{\"delta\":{\"content\":\"" + kEmoji +
             "\"}}]}\r" + "data:   \r\n" + "event: ping\n" +
             "data: {\"provider\":\"Other\",\"usage\":{\"cost\":0.5},\"choices\":[{\"delta\":{}}]}\n" +
             "data: {\"usage\":{\"cost\":0.75},\"choices\":[]}\n" + "data: [DONE]\r\n" +
             "data: {\"choices\":[{\"delta\":{\"content\":\"after done\"}}]}\n",
         StreamStep::Done,
         QString::fromUtf8("Pr\xE2\x82\xACis \xF0\x9F\x98\x80"),
         "Anthropic",
         std::nullopt,
         {},
         {},
         0.75},
        {"ListContentTakesOnlyTextParts",
         "data: {\"choices\":[{\"delta\":{\"content\":[{\"type\":\"text\",\"text\":\"a\"},"
         "{\"type\":\"image_url\",\"text\":\"x\"},{\"type\":\"Text\",\"text\":\"y\"},\"z\","
         "{\"type\":\"text\",\"text\":\"b\"}]}}]}\n"
         "data: not json\ndata: [1,2]\ndata: {\"choices\":[\"not an object\"]}\n",
         StreamStep::Continue, "ab", "", std::nullopt},
        {"TopLevelErrorObjectWithMessageStopsReading",
         "data: {\"choices\":[{\"delta\":{\"content\":\"partial\"}}]}\n"
         "data: {\"error\":{\"message\":\"Provider returned error\",\"code\":502}}\n"
         "data: {\"choices\":[{\"delta\":{\"content\":\" more\"}}]}\n",
         StreamStep::Stop, "partial", "", QString("Provider returned error")},
        {"ErrorObjectWithoutMessageIsStreamError", "data: {\"error\":{\"code\":500}}\n", StreamStep::Stop, "",
         "", QString("Stream error")},
        {"ErrorAsPlainText", "data: {\"error\":\"overloaded\"}\n", StreamStep::Stop, "", "",
         QString("overloaded")},
        {"PerChoiceError",
         "data: "
         "{\"provider\":\"P\",\"choices\":[{\"error\":{\"message\":\"bad\"},\"delta\":{\"content\":\"x\"}}]}"
         "\n",
         StreamStep::Stop, "", "P", QString("bad")},
        {"NullErrorIsNoError", "data: {\"error\":null,\"choices\":[{\"delta\":{\"content\":\"ok\"}}]}\n",
         StreamStep::Continue, "ok", "", std::nullopt},
        {"AudioDeltasAndTranscript",
         "data: {\"choices\":[{\"delta\":{\"audio\":{\"data\":\"AAEC\",\"transcript\":\"Hel\"}}}]}\n"
         "data: {\"choices\":[{\"delta\":{\"audio\":{\"data\":\"Aw\",\"transcript\":\"lo\"}}}]}\n"
         "data: {\"choices\":[{\"delta\":{\"audio\":{\"data\":\"!!not base64\"}}}]}\n"
         "data: [DONE]\n",
         StreamStep::Done, "", "", std::nullopt, "Hello", QByteArray("\x00\x01\x02\x03", 4)},
        // A real server cut a model's text between the two halves of a surrogate pair; each
        // event alone is refused by a strict JSON parser. Both halves must meet in the text, in
        // either order of escapes and case, beside a real U+FDD0 and a pair in one event.
        {"SurrogatePairSplitAcrossEvents",
         "data: {\"provider\":\"P\\ud83c\",\"choices\":[{\"delta\":{\"content\":\"Party \\ud83c\"}}]}\n"
         "data: {\"choices\":[{\"delta\":{\"content\":\"\\uDF89 \\ufdd0\\\\u\xEF\xB7\x90 \\ud83d\"}}]}\n"
         "data: "
         "{\"choices\":[{\"delta\":{\"content\":[{\"type\":\"text\",\"text\":\"\\ude00\\ud83d\\ude00!\"}]}}]}"
         "\n"
         "data: {\"choices\":[{\"delta\":{\"audio\":{\"transcript\":\"\\ud83c\"}}}]}\n"
         "data: {\"choices\":[{\"delta\":{\"audio\":{\"transcript\":\"\\udf89\"}}}]}\n"
         "data: [DONE]\n",
         StreamStep::Done,
         QString::fromUtf8(
             "Party \xF0\x9F\x8E\x89 \xEF\xB7\x90\\u\xEF\xB7\x90 \xF0\x9F\x98\x80\xF0\x9F\x98\x80!"),
         "P\uFFFD", std::nullopt, QString::fromUtf8("\xF0\x9F\x8E\x89")},
        // A half whose other half never comes ends as U+FFFD, not as invalid text.
        {"LoneHalfAtTheEndBecomesReplacementCharacter",
         "data: {\"choices\":[{\"delta\":{\"content\":\"a\\udf89b\\ud83c\"}}]}\n", StreamStep::Continue,
         "a\uFFFDb\uFFFD", "", std::nullopt},
        {"LastLineWithoutBreakIsHandled", "data: {\"choices\":[{\"delta\":{\"content\":\"tail\"}}]}",
         StreamStep::Continue, "tail", "", std::nullopt},
    };
}

// Makes gtest print a failing parameter by its name instead of dumping the raw stream bytes.
void PrintTo(const ParserCase& c, std::ostream* os) {
    *os << c.name;
}

class StreamParserTable : public ::testing::TestWithParam<ParserCase> {};

// Each cut set gets a fresh reader, so results from one split cannot leak into the next.
TEST_P(StreamParserTable, SameResultWhereverTheChunksAreCut) {
    const ParserCase& c = GetParam();
    for (const auto& cuts : allCuts(c.stream.size())) {
        // The clock is fixed at 0, so the abandon rule can never fire in the table cases.
        StreamReader reader([] { return qint64(0); }, 600, 1000);
        StreamStep step = feedCut(reader, c.stream, cuts);
        const StreamResult& r = reader.result();
        // A single cut is labelled by its offset. Any other set is labelled by its size, so the
        // whole-stream feed shows as "0 cuts".
        SCOPED_TRACE(cuts.size() == 1 ? std::to_string(cuts[0]) : std::to_string(cuts.size()) + " cuts");
        // ASSERT stops at the first wrong step, because the field checks would mean little after
        // that.
        ASSERT_EQ(step, c.step);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.provider, c.provider);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.transcript, c.transcript);
        EXPECT_EQ(r.audioBytes, c.audio);
        if (c.usageCost) {
            ASSERT_TRUE(r.usage);
            EXPECT_DOUBLE_EQ((*r.usage)["cost"].get<double>(), *c.usageCost);
        }
    }
}

// Test names come from each row's name, which therefore has to stay a valid identifier and stay
// unique.
INSTANTIATE_TEST_SUITE_P(Cases, StreamParserTable, ::testing::ValuesIn(parserCases()),
                         [](const auto& p) { return std::string(p.param.name); });

// Failure must be a thrown StreamDecodeError, not an error step. feedCut is wrapped whole, so the
// throw may come from feed() or from finish().
TEST(StreamParser, InvalidUtf8FailsEvenWhenSplitAcrossChunks) {
    // A lone continuation byte and a truncated sequence followed by a line break.
    for (const std::string& bad : {std::string("data: {\"x\":\"\x80\"}\n"), std::string("data: \xE2\x82\n"),
                                   std::string("data: \xED\xA0\x80\n")}) {
        for (const auto& cuts : allCuts(bad.size())) {
            StreamReader reader([] { return qint64(0); }, 600, 1000);
            EXPECT_THROW(feedCut(reader, bad, cuts), solvane::StreamDecodeError);
        }
    }
}

TEST(StreamParser, CrAtChunkEndFollowedByLfIsOneBreak) {
    StreamReader reader([] { return qint64(0); }, 600, 1000);
    int lines = 0;
    // The out-parameter adds up lines across calls. The CR that ends this chunk must wait for the
    // next byte, or the following LF would count as an extra empty line.
    reader.feed("data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\r", &lines);
    reader.feed("\ndata: {\"choices\":[{\"delta\":{\"content\":\"b\"}}]}\r\r\n", &lines);
    // "a" line, "b" line, then one empty line between the two CRs.
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(reader.result().text, "ab");
}

// The clock reads milliseconds. 600999 / 1000 gives 600 whole seconds, which is not past the 600
// limit. 601000 gives 601, which ends reading even on a comment line, and the text read so far
// stays in the result.
TEST(StreamParser, AbandonRuleCountsWholeSecondsOnEveryLineIncludingComments) {
    qint64 now = 0;
    StreamReader reader([&] { return now; }, 600, 1000);
    now = 600'999; // 600 whole seconds: still read
    EXPECT_EQ(reader.feed("data: {\"choices\":[{\"delta\":{\"content\":\"kept\"}}]}\n"),
              StreamStep::Continue);
    now = 601'000;
    EXPECT_EQ(reader.feed(": OPENROUTER PROCESSING\n"), StreamStep::Stop);
    EXPECT_EQ(reader.result().error, solvane::streamAbandonedMessage());
    EXPECT_EQ(reader.result().text, "kept");
}

// An event nested deeper than the program reads from outside ends the reading with an error
// (printing a 130 KB "[[[[...]]]]" error would otherwise run out of stack); brackets inside
// strings do not count, and moderate nesting is read as before.
TEST(StreamParser, DeeplyNestedEventEndsWithAnError) {
    const auto nested = [](int depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); };
    const std::string text = "data: {\"choices\":[{\"delta\":{\"content\":\"partial\"}}]}\n";
    {
        StreamReader reader([] { return qint64(0); }, 600, 1000);
        EXPECT_EQ(
            reader.feed(QByteArray::fromStdString(text + "data: {\"error\":" + nested(65000) + "}\n" + text)),
            StreamStep::Stop);
        EXPECT_EQ(reader.result().error, solvane::streamEventTooDeepMessage());
        EXPECT_EQ(reader.result().text, "partial");
    }
    {
        StreamReader reader([] { return qint64(0); }, 600, 1000);
        EXPECT_EQ(reader.feed(QByteArray::fromStdString("data: {\"error\":" + nested(50) + "}\n")),
                  StreamStep::Stop);
        EXPECT_EQ(reader.result().error, QString::fromStdString(nested(50)));
    }
    {
        const std::string brackets(5000, '[');
        StreamReader reader([] { return qint64(0); }, 600, 1000);
        EXPECT_EQ(reader.feed(QByteArray::fromStdString("data: {\"choices\":[{\"delta\":{\"content\":\"" +
                                                        brackets + "\\\"{\"}}]}\n")),
                  StreamStep::Continue);
        EXPECT_EQ(reader.result().text, QString::fromStdString(brackets + "\"{"));
        EXPECT_FALSE(reader.result().error);
    }
}

TEST(StreamParser, CountsDataEventsForTheEmptyAnswerRule) {
    StreamReader reader([] { return qint64(0); }, 600, 1000);
    // Comments, a blank line, an empty data line, a whitespace-only data line and a retry field
    // all leave dataEvents at 0.
    reader.feed(": comment\n\ndata:\ndata:   \nretry: 5\n");
    reader.finish();
    EXPECT_EQ(reader.result().dataEvents, 0);
    EXPECT_FALSE(reader.result().sawDone);
}

// Whether the stream carried its end: "[DONE]", or a choice's finish_reason (null in every
// event before the last); a body that broke off drops its unterminated fragment.
TEST(StreamParser, TellsWhetherTheStreamCarriedItsEnd) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool brokenOff;
        bool ended;
        QString text;
    };
    const QByteArray going =
        "data: {\"choices\":[{\"delta\":{\"content\":\"so \"},\"finish_reason\":null}]}\n";
    // Has no trailing newline, so whether it is read depends on how the stream is ended.
    const QByteArray last =
        "data: {\"choices\":[{\"delta\":{\"content\":\"far\"},\"finish_reason\":\"stop\"}]}";
    const QByteArray usageOnly = "data: {\"choices\":[],\"usage\":{\"cost\":1}}\n";
    const std::vector<Case> cases = {
        {"null reasons only", going + going, false, false, "so so "},
        {"a reason on the last delta", going + last + "\n", false, true, "so far"},
        {"a reason, then usage without choices", going + last + "\n" + usageOnly, false, true, "so far"},
        {"a reason without a delta", going + "data: {\"choices\":[{\"finish_reason\":\"length\"}]}\n", false,
         true, "so "},
        {"a reason in the unterminated last line of a whole body", going + last, false, true, "so far"},
        {"the same line as the fragment of a broken-off body", going + last, true, false, "so "},
        {"[DONE] unterminated", going + "data: [DONE]", false, true, "so "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamReader reader([] { return qint64(0); }, 600, 1000);
        reader.feed(c.bytes);
        // finishBrokenOff drops the unterminated last line, so its "far" and "stop" are lost.
        // finish() reads that line as complete.
        if (c.brokenOff) {
            reader.finishBrokenOff();
        } else {
            reader.finish();
        }
        // Either marker counts as the end: sawDone for [DONE], sawFinish for a non-null
        // finish_reason.
        EXPECT_EQ(reader.result().sawDone || reader.result().sawFinish, c.ended);
        EXPECT_EQ(reader.result().text, c.text);
    }
}

// A data line that is not JSON is skipped, but counted with where it broke, and the text
// around it is kept; a payload that is JSON but no event (a list) is not a fault.
TEST(StreamParser, UnreadableEventsAreCountedAndTheRestIsKept) {
    StreamReader reader([] { return qint64(0); }, 600, 1000);
    // The raw newline inside "lost" splits that event, leaving an unfinished JSON line. Five data
    // lines are counted; the "lost" line and "{broken" are unreadable, and the [1,2] list is
    // readable JSON. firstUnreadable gives a byte position but none of the payload.
    reader.feed("data: {\"choices\":[{\"delta\":{\"content\":\"kept \"}}]}\n"
                "data: {\"choices\":[{\"delta\":{\"content\":\"lost\n"
                "data: [1,2]\n"
                "data: {\"choices\":[{\"delta\":{\"content\":\"too\"}}]}\n"
                "data: {broken\n");
    reader.finish();
    const StreamResult& r = reader.result();
    EXPECT_EQ(r.text, "kept too");
    EXPECT_EQ(r.unreadableEvents, 2);
    EXPECT_EQ(r.dataEvents, 5);
    EXPECT_TRUE(r.firstUnreadable.startsWith("not JSON at byte ")) << r.firstUnreadable.toStdString();
    EXPECT_FALSE(r.firstUnreadable.contains("lost"));
}

// Parses a whole non-streamed body, where pretty-printed JSON is fine. An error object without a
// message gives nullopt here, unlike the stream's "Stream error". Empty and HTML bodies also give
// nullopt.
TEST(StreamParser, ServerErrorMessageOfABody) {
    const std::vector<std::pair<QByteArray, std::optional<QString>>> cases = {
        {R"({"error":{"message":"Insufficient credits","code":402}})", QString("Insufficient credits")},
        {"{\n  \"error\": {\n    \"message\": \"pretty\"\n  }\n}\n", QString("pretty")},
        {R"({"error":"No endpoints found"})", QString("No endpoints found")},
        {R"({"error":{"code":500}})", std::nullopt},
        {R"({"message":"no error key"})", std::nullopt},
        {"", std::nullopt},
        {"<html>Bad gateway</html>", std::nullopt},
    };
    for (const auto& [body, expected] : cases) {
        EXPECT_EQ(solvane::serverErrorMessage(body), expected) << body.toStdString();
    }
}

} // namespace
