#pragma once
// What the streaming benchmarks share: a local backend in a child process whose completions
// stream a fixed number of chunks, process CPU time and peak memory, a meter of the UI thread's
// stalls, and an event loop run that does not sleep between its passes.

#include "local_backend.h"
#include "openrouter_completions.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace bench {

namespace lb = solvane::local_backend;

inline double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A completion answer of `chunks` events of one short word each, one HTTP chunk per event.
inline lb::ScriptedReply wordStream(const std::string& model, int chunks) {
    std::vector<lb::StreamEvent> events(static_cast<size_t>(chunks));
    for (int i = 0; i < chunks; ++i) {
        events[size_t(i)].content = "word" + std::to_string(i % 10) + " ";
        events[size_t(i)].provider = "Bench";
    }
    events.back().usage = lb::completionUsage(10, chunks, 0.01);
    const std::string sse = lb::sseStream(model, events);
    std::vector<lb::Chunk> httpChunks;
    size_t start = 0;
    while (start < sse.size()) {
        size_t end = sse.find("\n\n", start);
        end = end == std::string::npos ? sse.size() : end + 2;
        httpChunks.push_back({sse.substr(start, end - start)});
        start = end;
    }
    return lb::ScriptedReply::chunked(200, std::move(httpChunks));
}

// The model a completion request names ("m" when it names none).
inline std::string requestedModel(const lb::Request& request) {
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    return body.is_object() ? body.value("model", "m") : "m";
}

// The child process: a local backend whose completions `answer` gives; writes the backend's
// address and a line break to `writeFd`, then serves until killed.
template <typename Answer> [[noreturn]] void serveBackend(int writeFd, Answer answer) {
    lb::LocalBackend backend;
    backend.server().streamRoute("POST", lb::kChatCompletionsPath, answer);
    if (!backend.start()) {
        _exit(1);
    }
    const std::string url = backend.baseUrl() + "\n";
    if (write(writeFd, url.data(), url.size()) < 0) {
        _exit(1);
    }
    close(writeFd);
    pause();
    _exit(0);
}

// Measures the longest stretch the event loop could not run a 1 ms timer (the stall, wall
// clock), how much of that stretch the UI thread itself spent on the CPU, and the most CPU time
// the UI thread spent between two ticks anywhere. A stretch with little CPU time is the thread
// waiting (blocked, or not scheduled on a busy machine), not working. Every gap between two
// ticks is kept, for percentiles.
class StallMeter {
public:
    StallMeter() {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            if (now - lastNs > longestNs) {
                longestNs = now - lastNs;
                longestCpuNs = cpu - lastCpuNs;
            }
            busiestCpuNs = std::max(busiestCpuNs, cpu - lastCpuNs);
            gapsNs.push_back(now - lastNs);
            lastNs = now;
            lastCpuNs = cpu;
        });
    }
    void start() {
        clock.start();
        lastNs = 0;
        lastCpuNs = threadCpuNs();
        longestNs = 0;
        longestCpuNs = 0;
        busiestCpuNs = 0;
        gapsNs.clear();
        timer.start();
    }
    struct Stalls {
        double longestMs = 0;    // wall clock
        double longestCpuMs = 0; // UI-thread CPU time within that stretch
        double busiestCpuMs = 0; // most UI-thread CPU time between two ticks
        double p99Ms = 0;        // 99th percentile of the gaps between ticks
    };
    Stalls stop() {
        timer.stop();
        double p99 = 0;
        if (!gapsNs.empty()) {
            std::vector<qint64> sorted = gapsNs;
            std::sort(sorted.begin(), sorted.end());
            p99 = double(sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)]) / 1e6;
        }
        return {double(longestNs) / 1e6, double(longestCpuNs) / 1e6, double(busiestCpuNs) / 1e6, p99};
    }

private:
    static qint64 threadCpuNs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }

    QTimer timer;
    QElapsedTimer clock;
    qint64 lastNs = 0;
    qint64 lastCpuNs = 0;
    qint64 longestNs = 0;
    qint64 longestCpuNs = 0;
    qint64 busiestCpuNs = 0;
    std::vector<qint64> gapsNs;
};

// Runs the event loop until `done` holds. QTest::qWaitFor is not used here: it sleeps 10 ms
// between its passes over the event queue, and those sleeps would be counted as stalls.
template <typename Predicate> bool runUntil(Predicate done, int timeoutMs) {
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (done()) {
        return true;
    }
    poll.start();
    deadline.start(timeoutMs);
    loop.exec();
    return done();
}

// The same meter over an event loop with nothing to do: what the machine itself adds.
inline StallMeter::Stalls idleLoop() {
    StallMeter meter;
    meter.start();
    QElapsedTimer wall;
    wall.start();
    runUntil([&] { return wall.elapsed() >= 1000; }, 2000);
    return meter.stop();
}

inline void printStalls(const StallMeter::Stalls& s) {
    std::printf("longest stall %.2f ms (UI thread on CPU %.2f ms of it), p99 gap %.2f ms, most UI-thread CPU "
                "between two ticks %.2f ms",
                s.longestMs, s.longestCpuMs, s.p99Ms, s.busiestCpuMs);
}

} // namespace bench
