/*
 * Holds the one process-wide timing setting and the optional test clock, and builds the parts of a
 * chat-completions call that need no network. engineTimings and setEngineTimings share a single
 * static EngineTimings, and engineSleep sends every wait through the installed EngineClock or,
 * when none is set, through QCoro's timers. The two addresses come from an environment variable,
 * or the build setting when it is empty, with trailing slashes removed. buildCompletionBody
 * combines the messages with provider routing from providersForModel and output settings chosen by
 * wantsImageOutput and wantsAudioOutput; usesPlainRoute and callTimeout use the same two checks.
 */
#include "custom_code/functions/openrouter_request.h"

#include "custom_code/functions/openrouter_stream_parser.h"
#include "custom_code/functions/workspace_records.h"

#include "solvane_build_config.h"

#include <QtGlobal>
#include <qcoro/qcorotimer.h>

namespace solvane {

namespace {

// Created on first call with EngineTimings' defaults; after setEngineTimings overwrites it, every
// later engineTimings() call reads the new values.
EngineTimings& timingsStorage() {
    static EngineTimings timings;
    return timings;
}

// Returned by reference so setEngineClock can replace the pointer; nullptr makes engineSleep use
// QCoro's timers.
EngineClock*& clockStorage() {
    static EngineClock* clock = nullptr;
    return clock;
}

// An empty variable counts as unset. Every trailing slash is removed so that appending
// "/api/v1/..." leaves exactly one: "base//" becomes "base".
QString settingOrEnv(const char* envName, const char* built) {
    QString fromEnv = qEnvironmentVariable(envName);
    QString base = fromEnv.isEmpty() ? QString::fromUtf8(built) : fromEnv;
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base;
}

// Divides, rounds, and never goes below 1 ms. For example, 120 ms at factor 1000 gives 0.12, which
// rounds to 0 and is raised to 1.
std::chrono::milliseconds scaled(std::chrono::milliseconds value, double factor) {
    return std::chrono::milliseconds(qMax<qint64>(1, qRound64(double(value.count()) / factor)));
}

} // namespace

// Starts from the default product timings, not from the currently installed ones.
EngineTimings EngineTimings::waitsScaledDown(double factor) {
    EngineTimings t;
    t.requestStagger = scaled(t.requestStagger, factor);
    t.firstRetryDelay = scaled(t.firstRetryDelay, factor);
    t.secondRetryDelay = scaled(t.secondRetryDelay, factor);
    return t;
}

// msPerSecond shrinks as well, so the abandon rule's "second" is shorter. At factor 100 a second
// is 10 ms, and the unchanged 600 of them take 6 s.
EngineTimings EngineTimings::scaledDown(double factor) {
    EngineTimings t = waitsScaledDown(factor);
    t.textTimeout = scaled(t.textTimeout, factor);
    t.mediaTimeout = scaled(t.mediaTimeout, factor);
    t.msPerSecond = qMax<qint64>(1, qRound64(1000.0 / factor));
    return t;
}

const EngineTimings& engineTimings() {
    return timingsStorage();
}

void setEngineTimings(const EngineTimings& timings) {
    timingsStorage() = timings;
}

// The clock is read on each call, so a clock installed in the middle of a send affects only the
// waits that start after it.
QCoro::Task<> engineSleep(std::chrono::milliseconds duration) {
    if (EngineClock* clock = clockStorage()) {
        co_await clock->sleepFor(duration);
    } else {
        co_await QCoro::sleepFor(duration);
    }
}

void setEngineClock(EngineClock* clock) {
    clockStorage() = clock;
}

QString chatCompletionsUrl() {
    return settingOrEnv("SOLVANE_OPENROUTER_BASE", build::kOpenRouterBase) +
           QStringLiteral("/api/v1/chat/completions");
}

QString vendorSiteUrl() {
    return settingOrEnv("SOLVANE_SITE_BASE", build::kSiteBase);
}

// The prefix that platformOf returns is compared exactly and case-sensitively against each family.
// For example, "openai/..." may go to openai or azure. A prefix that no branch names gets the
// broad default list at the end.
QStringList providersForModel(const QString& modelId) {
    const QString prefix = platformOf(modelId);
    if (prefix == QLatin1String("openai")) {
        return {QStringLiteral("openai"), QStringLiteral("azure")};
    }
    if (prefix == QLatin1String("anthropic")) {
        return {QStringLiteral("anthropic"), QStringLiteral("amazon-bedrock")};
    }
    if (prefix == QLatin1String("google")) {
        return {QStringLiteral("google-vertex"), QStringLiteral("google-ai-studio")};
    }
    if (prefix == QLatin1String("mistralai")) {
        return {QStringLiteral("mistral"), QStringLiteral("together"), QStringLiteral("fireworks"),
                QStringLiteral("deepinfra")};
    }
    if (prefix == QLatin1String("x-ai")) {
        return {QStringLiteral("xai")};
    }
    if (prefix == QLatin1String("perplexity")) {
        return {QStringLiteral("perplexity")};
    }
    if (prefix == QLatin1String("cohere")) {
        return {QStringLiteral("cohere")};
    }
    static const QStringList openWeights = {QStringLiteral("meta-llama"), QStringLiteral("microsoft"),
                                            QStringLiteral("nvidia"),     QStringLiteral("deepseek"),
                                            QStringLiteral("qwen"),       QStringLiteral("moonshotai"),
                                            QStringLiteral("minimax"),    QStringLiteral("z-ai"),
                                            QStringLiteral("zhipuai"),    QStringLiteral("xiaomi")};
    if (openWeights.contains(prefix)) {
        return {QStringLiteral("deepinfra"), QStringLiteral("together"),     QStringLiteral("fireworks"),
                QStringLiteral("baseten"),   QStringLiteral("digitalocean"), QStringLiteral("parasail"),
                QStringLiteral("coreweave"), QStringLiteral("cloudflare"),   QStringLiteral("venice"),
                QStringLiteral("cerebras")};
    }
    return {
        QStringLiteral("openai"),         QStringLiteral("anthropic"),     QStringLiteral("azure"),
        QStringLiteral("amazon-bedrock"), QStringLiteral("google-vertex"), QStringLiteral("google-ai-studio"),
        QStringLiteral("mistral"),        QStringLiteral("deepinfra"),     QStringLiteral("together"),
        QStringLiteral("fireworks"),      QStringLiteral("baseten")};
}

// ordered_json keeps the keys in insertion order. "zdr" is set when privacy mode is on or when the
// status is exactly "safe". Text-only models stream, audio models stream, and image models get no
// "stream" key. When both image and audio apply, the image branch sets the modalities.
nlohmann::ordered_json buildCompletionBody(const QString& modelId, const nlohmann::ordered_json& messages,
                                           bool privacyModeEnabled, const QString& privacyStatus) {
    const bool image = wantsImageOutput(modelId);
    const bool audio = wantsAudioOutput(modelId);
    nlohmann::ordered_json only = nlohmann::ordered_json::array();
    for (const QString& provider : providersForModel(modelId)) {
        only.push_back(provider.toStdString());
    }
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["model"] = modelId.toStdString();
    body["messages"] = messages;
    body["provider"] = nlohmann::ordered_json{
        {"only", std::move(only)},
        {"allow_fallbacks", true},
        {"data_collection", "deny"},
        {"zdr", privacyModeEnabled || privacyStatus == QLatin1String("safe")},
    };
    if (!image && !audio) {
        body["stream"] = true;
    }
    if (image) {
        body["modalities"] = nlohmann::ordered_json::array({"image", "text"});
    } else if (audio) {
        body["modalities"] = nlohmann::ordered_json::array({"text", "audio"});
        body["stream"] = true;
        // Music models get no voice or format block, only the modalities.
        if (!isMusicModel(modelId)) {
            body["audio"] = nlohmann::ordered_json{{"voice", "alloy"}, {"format", "pcm16"}};
        }
    }
    return body;
}

bool usesPlainRoute(const QString& modelId) {
    return wantsImageOutput(modelId) && !wantsAudioOutput(modelId);
}

std::chrono::milliseconds callTimeout(const QString& modelId) {
    const EngineTimings& t = engineTimings();
    return (wantsImageOutput(modelId) || wantsAudioOutput(modelId)) ? t.mediaTimeout : t.textTimeout;
}

// An attempt with no error is never retried, whatever its status. The message check is a
// case-insensitive substring match. For example, "Provider returned error (400)" is lowered and
// contains "provider returned error", so it is retried.
bool shouldRetryAttempt(const StreamResult& result) {
    if (!result.error) {
        return false;
    }
    if (result.httpStatus == 429 || result.httpStatus == 502 || result.httpStatus == 503) {
        return true;
    }
    const QString lower = result.error->toLower();
    static const char* const kRetryTexts[] = {
        "429",        "rate limit", "rate-limit", "too many requests", "provider returned error",
        "overloaded", "502",        "503",        "data policy"};
    for (const char* token : kRetryTexts) {
        if (lower.contains(QLatin1String(token))) {
            return true;
        }
    }
    return false;
}

} // namespace solvane
