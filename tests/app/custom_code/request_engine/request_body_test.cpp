/*
 * Tests the request side of the engine: the JSON body sent for a completion, the provider list
 * picked from a model's prefix, the retry decision on a finished StreamResult, and the scaled
 * timing presets. Each test walks a table of cases and labels a failure with the case's model,
 * status or name. The body test compares whole serialized strings, so it checks key order as well
 * as values; ordered_json keeps keys in insertion order, which makes that order testable.
 */
#include "custom_code/functions/openrouter_request.h"
#include "custom_code/functions/openrouter_stream_parser.h"

#include <gtest/gtest.h>

using nlohmann::ordered_json;
using namespace solvane;

namespace {

// One user message shared by every body case; its compact dump must match the msgs fragment
// spelled out in the body test.
const ordered_json kMessages = ordered_json::array({{{"role", "user"}, {"content", "hi"}}});

// In the expected bodies, keys run model, messages, provider, then whatever the model kind adds.
// zdr is true when privacyMode is set or the privacy string is "safe", and false only when neither
// holds. The image model gets modalities but no stream. The audio model gets stream plus an audio
// object. The Lyria model gets text and audio modalities with stream, but no audio object.
TEST(RequestBody, KeysInWireOrderPerOutputKind) {
    struct Case {
        const char* model;
        bool privacyMode;
        const char* privacy;
        std::string expected;
    };
    const std::string msgs = R"("messages":[{"role":"user","content":"hi"}])";
    const Case cases[] = {
        {"anthropic/claude-3.5-sonnet", false, "not_safe",
         R"({"model":"anthropic/claude-3.5-sonnet",)" + msgs +
             R"(,"provider":{"only":["anthropic","amazon-bedrock"],"allow_fallbacks":true,"data_collection":"deny","zdr":false},"stream":true})"},
        {"openai/gpt-5-image-mini", false, "safe",
         R"({"model":"openai/gpt-5-image-mini",)" + msgs +
             R"(,"provider":{"only":["openai","azure"],"allow_fallbacks":true,"data_collection":"deny","zdr":true},"modalities":["image","text"]})"},
        {"openai/gpt-4o-audio-preview", true, "not_safe",
         R"({"model":"openai/gpt-4o-audio-preview",)" + msgs +
             R"(,"provider":{"only":["openai","azure"],"allow_fallbacks":true,"data_collection":"deny","zdr":true},"modalities":["text","audio"],"stream":true,"audio":{"voice":"alloy","format":"pcm16"}})"},
        {"google/Lyria-2", false, "not_safe",
         R"({"model":"google/Lyria-2",)" + msgs +
             R"(,"provider":{"only":["google-vertex","google-ai-studio"],"allow_fallbacks":true,"data_collection":"deny","zdr":false},"modalities":["text","audio"],"stream":true})"},
    };
    // dump() with no indent gives the compact form with no spaces, so a single string comparison
    // covers both content and order.
    for (const Case& c : cases) {
        EXPECT_EQ(buildCompletionBody(c.model, kMessages, c.privacyMode, c.privacy).dump(), c.expected)
            << c.model;
    }
}

// "OpenAI/gpt-4o" maps like a lowercase "openai" prefix, so the prefix match must ignore case. A
// model with no known prefix, even one with no slash, gets the broad default list.
TEST(RequestBody, ProviderRoutingPerPrefix) {
    const std::pair<const char*, QStringList> cases[] = {
        {"OpenAI/gpt-4o", {"openai", "azure"}},
        {"google/gemini", {"google-vertex", "google-ai-studio"}},
        {"mistralai/m", {"mistral", "together", "fireworks", "deepinfra"}},
        {"x-ai/grok-2", {"xai"}},
        {"perplexity/sonar", {"perplexity"}},
        {"cohere/c", {"cohere"}},
        {"zhipuai/glm",
         {"deepinfra", "together", "fireworks", "baseten", "digitalocean", "parasail", "coreweave",
          "cloudflare", "venice", "cerebras"}},
        {"unknown",
         {"openai", "anthropic", "azure", "amazon-bedrock", "google-vertex", "google-ai-studio", "mistral",
          "deepinfra", "together", "fireworks", "baseten"}},
    };
    for (const auto& [model, expected] : cases) {
        EXPECT_EQ(providersForModel(model), expected) << model;
    }
}

// Status alone decides for 429, 502 and 503, while 500 and 400 are not retried. With status 200 or
// 0, the error text decides: overload, provider, data-policy, rate-limit and "HTTP 503" messages
// are retried, and the abandoned-stream message is not.
TEST(RequestBody, RetryKeepsStatusAsWellAsMessage) {
    struct Case {
        int status;
        std::optional<QString> error;
        bool retry;
    };
    const Case cases[] = {
        {200, std::nullopt, false},
        {429, QString("Slow down"), true}, // the status alone decides
        {502, QString("Bad gateway at upstream"), true},
        {503, QString("Service unavailable"), true},
        {500, QString("Internal"), false},
        {400, QString("Invalid model"), false},
        {200, QString("Model is OVERLOADED"), true},
        {200, QString("Provider returned error"), true},
        {200, QString("blocked by your data policy"), true},
        {200, QString("Too Many Requests"), true},
        {0, QString("HTTP 503"), true},
        {200, QString("No answer after 10 minutes - stream abandoned"), false},
    };
    for (const Case& c : cases) {
        StreamResult r;
        r.httpStatus = c.status;
        r.error = c.error;
        EXPECT_EQ(shouldRetryAttempt(r), c.retry) << c.status << " " << c.error.value_or("-").toStdString();
    }
}

TEST(RequestBody, TimingsScaleTogether) {
    struct Case {
        const char* name;
        EngineTimings timings;
        qint64 textTimeout, mediaTimeout, msPerSecond;
    };
    // scaledDown(1000) shrinks the timeouts and msPerSecond by the factor (120000 ms becomes 120),
    // while waitsScaledDown(1000) leaves them alone. Both presets give the same stagger, retry
    // delays and 600-second abandon rule.
    for (const Case& c :
         {Case{"everything", EngineTimings::scaledDown(1000), 120, 180, 1},
          Case{"the waits only", EngineTimings::waitsScaledDown(1000), 120000, 180000, 1000}}) {
        SCOPED_TRACE(c.name);
        const EngineTimings& t = c.timings;
        EXPECT_EQ(t.requestStagger.count(), 1); // never zero
        EXPECT_EQ(t.firstRetryDelay.count(), 4);
        EXPECT_EQ(t.secondRetryDelay.count(), 10);
        EXPECT_EQ(t.textTimeout.count(), c.textTimeout);
        EXPECT_EQ(t.mediaTimeout.count(), c.mediaTimeout);
        EXPECT_EQ(t.msPerSecond, c.msPerSecond);
        EXPECT_EQ(t.abandonAfterWholeSeconds, 600);
    }
}

} // namespace
