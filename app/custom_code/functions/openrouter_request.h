#pragma once
// The pieces of one chat-completions request that need no network: the addresses, the body,
// the provider routing, the time-outs and the retry rule, the one timing setting that every
// delay of a send is taken from, and the clock its waits run on.

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <chrono>

namespace solvane {

struct StreamResult;

// Every delay of a send and of its model calls. The defaults are the product's; tests scale
// them down so a whole send with retries and time-outs runs in milliseconds.
struct EngineTimings {
    std::chrono::milliseconds requestStagger{120};
    std::chrono::milliseconds firstRetryDelay{4000};
    std::chrono::milliseconds secondRetryDelay{10000};
    std::chrono::milliseconds textTimeout{120000};  // response head and between lines
    std::chrono::milliseconds mediaTimeout{180000}; // image or audio output
    // A stream is abandoned at the first line once more than this many whole "seconds" have
    // passed since its start; `msPerSecond` is the length of such a second.
    qint64 abandonAfterWholeSeconds = 600;
    qint64 msPerSecond = 1000;

    // The product's timings with every duration divided by `factor`.
    static EngineTimings scaledDown(double factor);
    // The product's timings with only the waits of a send (the stagger, the retry delays) divided
    // by `factor`; the limits (time-outs, abandon rule) stay. For tests that are not about a
    // limit: scaled down, a limit would race the time their own answers take to arrive and be
    // read, which the machine decides.
    static EngineTimings waitsScaledDown(double factor);
};

const EngineTimings& engineTimings();
void setEngineTimings(const EngineTimings& timings);

// The clock the waits of a send run on (the stagger between its calls, the pauses before a
// retry). The product's is Qt's timers; a test puts in a clock it moves on itself, and so
// measures those waits on that clock instead of the wall's.
class EngineClock {
public:
    virtual ~EngineClock() = default;
    virtual QCoro::Task<> sleepFor(std::chrono::milliseconds duration) = 0;
};

// Waits `duration` on the engine's clock.
QCoro::Task<> engineSleep(std::chrono::milliseconds duration);
// Not owned; nullptr gives Qt's timers back.
void setEngineClock(EngineClock* clock);

// The chat-completions address: the OpenRouter API address (a build setting, replaced by
// SOLVANE_OPENROUTER_BASE for local runs) followed by "/api/v1/chat/completions".
QString chatCompletionsUrl();
// The vendor's site, sent as "HTTP-Referer" (SOLVANE_SITE_BASE replaces it for local runs).
QString vendorSiteUrl();

QStringList providersForModel(const QString& modelId);

// The request body, keys in the order OpenRouter receives them.
nlohmann::ordered_json buildCompletionBody(const QString& modelId, const nlohmann::ordered_json& messages,
                                           bool privacyModeEnabled, const QString& privacyStatus);

// Text and audio output are streamed; image output is one plain POST.
bool usesPlainRoute(const QString& modelId);
// 180 s for image or audio output, 120 s otherwise (scaled by the timing setting).
std::chrono::milliseconds callTimeout(const QString& modelId);

// Whether a finished attempt is worth another try: rate limits, overload, gateway errors,
// provider and data-policy errors. The HTTP status counts as well as the message, so a 429,
// 502 or 503 whose body says something else is still retried.
bool shouldRetryAttempt(const StreamResult& result);

} // namespace solvane
