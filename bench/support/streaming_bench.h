#pragma once
// What the streaming benchmarks share: a local backend in a child process whose completions
// stream a fixed number of chunks, process CPU time and memory, a meter of the UI thread's
// stalls, an event loop run that does not sleep between its passes, and the engine's send to
// the sixteen models with nothing listening (the engine-only figure of both benchmarks).

#include "app_state.h"
#include "backend/sqlite/sqlite_database.h"
#include "backend/sqlite/sqlite_queries.h"
#include "custom_code/actions/execute_single_model_call.h"
#include "custom_code/actions/fire_parallel_open_router_requests.h"
#include "custom_code/functions/model_slot_filters.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/preferences.h"
#include "local_backend.h"
#include "openrouter_completions.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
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

// CLOCK_MONOTONIC in nanoseconds: the same clock in every process (and in perf's samples with
// `perf record -k CLOCK_MONOTONIC`).
inline qint64 monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

inline long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

inline long currentRssKb() {
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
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

// The last paragraph of the large answer: a view shows the whole answer when its text ends
// with it.
inline constexpr char kLargeAnswerEnd[] = "End of the large answer.";

// The large answers' paragraph `n`: it names a masked address, with bold, italics and a link.
inline void appendParagraph(std::string& text, int n) {
    text += "Paragraph " + std::to_string(n) +
            ": write to [EMAIL_1] about the **results** of the *second* trial, see "
            "[the notes](https://example.com/notes/" +
            std::to_string(n) + ") before Monday.\n\n";
}

// After every fiftieth paragraph, a table of forty rows.
inline void appendTableEveryFiftieth(std::string& text, int n) {
    if (n % 50 == 49) {
        text += "Results " + std::to_string(n) + "\n\n| Name | Value | Note |\n|---|---:|---|\n";
        for (int row = 0; row < 40; ++row) {
            text += "| item " + std::to_string(row) + " | " + std::to_string(row * 7) + " | **ok** |\n";
        }
        text += "\n";
    }
}

// About 5 MB of markdown: paragraphs that name a masked address (the placeholder [EMAIL_1],
// restored on arrival), with bold, italics and links, and every fiftieth paragraph a table of
// forty rows (filed as a table document); it ends with kLargeAnswerEnd.
inline std::string largeAnswer() {
    constexpr size_t kBytes = 5 * 1024 * 1024;
    std::string text;
    text.reserve(kBytes + 4096);
    for (int n = 0; text.size() < kBytes; ++n) {
        appendParagraph(text, n);
        appendTableEveryFiftieth(text, n);
    }
    return text + kLargeAnswerEnd;
}

// An answer of about `bytes` of markdown of the large answer's kind: paragraphs naming a masked
// address (with bold, italics and links), a bullet list after every tenth paragraph, a code
// block after every twenty-fifth and a table of forty rows after every fiftieth; it ends with
// kLargeAnswerEnd.
inline std::string sizedAnswer(size_t bytes) {
    std::string text;
    text.reserve(bytes + 4096);
    for (int n = 0; text.size() < bytes; ++n) {
        appendParagraph(text, n);
        if (n % 10 == 9) {
            text += "- first point of " + std::to_string(n) +
                    "\n- second point, a little longer, with `code`\n" +
                    "  - a nested point\n- last point\n\n";
        }
        if (n % 25 == 24) {
            text += "```python\ntotal = sum(costs)  # " + std::to_string(n) +
                    "\nprint(f\"{total:.2f}\")\n```\n\n";
        }
        appendTableEveryFiftieth(text, n);
    }
    return text + kLargeAnswerEnd;
}

// `text` as events of 4 KiB each (the text is ASCII, so any cut is whole characters), 64 KiB
// per HTTP chunk. `afterLastByte` runs in the backend once all of it is written.
inline lb::ScriptedReply replyOf(const std::string& model, const std::string& text,
                                 std::function<void()> afterLastByte = {}) {
    std::vector<lb::StreamEvent> events;
    for (size_t at = 0; at < text.size(); at += 4096) {
        lb::StreamEvent event;
        event.content = text.substr(at, 4096);
        event.provider = "Bench";
        events.push_back(std::move(event));
    }
    events.back().usage = lb::completionUsage(10, int(text.size() / 4), 0.05);
    const std::string sse = lb::sseStream(model, events);
    std::vector<lb::Chunk> chunks;
    for (size_t at = 0; at < sse.size(); at += 64 * 1024) {
        chunks.push_back({sse.substr(at, 64 * 1024)});
    }
    lb::ScriptedReply reply = lb::ScriptedReply::chunked(200, std::move(chunks));
    reply.afterLastByte = std::move(afterLastByte);
    return reply;
}

// The large answer as replyOf sends it.
inline lb::ScriptedReply largeReply(const std::string& model, std::function<void()> afterLastByte = {}) {
    static const std::string text = largeAnswer();
    return replyOf(model, text, std::move(afterLastByte));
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

// A local backend in a child process of its own, so that its CPU time is not the benchmark's:
// started by the constructor (before the benchmark makes threads of its own; serveBackend's
// `answer` gives the completions), stopped with the object.
class ChildBackend {
public:
    template <typename Answer> explicit ChildBackend(Answer answer) {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        child_ = fork();
        if (child_ == 0) {
            close(fds[0]);
            serveBackend(fds[1], std::move(answer));
        }
        close(fds[1]);
        char buffer[128] = {};
        const ssize_t n = child_ > 0 ? read(fds[0], buffer, sizeof buffer - 1) : -1;
        close(fds[0]);
        if (n > 0) {
            baseUrl_ = QString::fromLatin1(buffer).trimmed();
        }
    }
    ~ChildBackend() {
        if (child_ > 0) {
            kill(child_, SIGTERM);
            waitpid(child_, nullptr, 0);
        }
    }
    ChildBackend(const ChildBackend&) = delete;
    ChildBackend& operator=(const ChildBackend&) = delete;

    // The backend's address; empty when it did not start.
    const QString& baseUrl() const { return baseUrl_; }

private:
    pid_t child_ = -1;
    QString baseUrl_;
};

// The benchmark process's own folders: fresh application-data and documents folders (the
// preferences file in the first) and the bundled assets, for as long as the object lives.
struct BenchFolders {
    BenchFolders() {
        solvane::KnownFolders::setApplicationDataOverride(appData.path());
        solvane::KnownFolders::setDocumentsOverride(documents.path());
        solvane::KnownFolders::setAssetsOverride(QStringLiteral(SOLVANE_BENCH_ASSETS));
        solvane::Preferences::instance().setFilePathForTests(appData.filePath("prefs.json"));
    }

    QTemporaryDir appData;
    QTemporaryDir documents;
};

// Measures the longest stretch the event loop could not run a 1 ms timer (the stall, wall
// clock), how much of that stretch the UI thread itself spent on the CPU, and the most CPU time
// the UI thread spent between two ticks anywhere. A stretch with little CPU time is the thread
// waiting (blocked, or not scheduled on a busy machine), not working. Every gap between two
// ticks is kept, for percentiles; snapshot() tells the figures so far without stopping.
class StallMeter {
public:
    StallMeter() {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            gaps.push_back({now - lastNs, cpu - lastCpuNs, now});
            lastNs = now;
            lastCpuNs = cpu;
        });
    }
    void start() {
        clock.start();
        startedAtNs = monotonicNs();
        lastNs = 0;
        lastCpuNs = threadCpuNs();
        gaps.clear();
        timer.start();
    }
    struct Stalls {
        double longestMs = 0;    // wall clock
        double longestCpuMs = 0; // UI-thread CPU time within that stretch
        double busiestCpuMs = 0; // most UI-thread CPU time between two ticks
        double p99Ms = 0;        // 99th percentile of the gaps between ticks
        qint64 longestEndNs = 0; // CLOCK_MONOTONIC at the end of the longest stall (to find it in a profile)
    };
    Stalls snapshot() const {
        Stalls s;
        std::vector<qint64> walls;
        walls.reserve(gaps.size());
        for (const Gap& gap : gaps) {
            if (double(gap.wallNs) / 1e6 > s.longestMs) {
                s.longestMs = double(gap.wallNs) / 1e6;
                s.longestCpuMs = double(gap.cpuNs) / 1e6;
                s.longestEndNs = startedAtNs + gap.endNs;
            }
            s.busiestCpuMs = std::max(s.busiestCpuMs, double(gap.cpuNs) / 1e6);
            walls.push_back(gap.wallNs);
        }
        if (!walls.empty()) {
            std::sort(walls.begin(), walls.end());
            s.p99Ms = double(walls[std::min(walls.size() - 1, walls.size() * 99 / 100)]) / 1e6;
        }
        return s;
    }
    Stalls stop() {
        timer.stop();
        return snapshot();
    }
    // Every gap longer than `overMs`: its end (CLOCK_MONOTONIC), length and the UI thread's CPU
    // time in it, one line each (to find them in a profile).
    void printGapsOver(double overMs) const {
        for (const Gap& gap : gaps) {
            if (double(gap.wallNs) / 1e6 > overMs) {
                std::printf("    gap ending at %.6f s: %.2f ms, UI thread on CPU %.2f ms\n",
                            double(startedAtNs + gap.endNs) / 1e9, double(gap.wallNs) / 1e6,
                            double(gap.cpuNs) / 1e6);
            }
        }
    }

private:
    static qint64 threadCpuNs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }

    struct Gap {
        qint64 wallNs;
        qint64 cpuNs;
        qint64 endNs; // since start()
    };
    QTimer timer;
    QElapsedTimer clock;
    qint64 startedAtNs = 0;
    qint64 lastNs = 0;
    qint64 lastCpuNs = 0;
    std::vector<Gap> gaps;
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

// Turns a profiler on and off around one stretch: with BENCH_PERF_CTL naming the control fifo
// of `perf record --control fifo:<ctl> -D -1`, the stretch named by BENCH_PERF_REGION (every
// stretch when unset) is recorded and nothing else.
class ProfiledRegion {
public:
    explicit ProfiledRegion(const char* name) {
        const char* only = getenv("BENCH_PERF_REGION");
        if (getenv("BENCH_PERF_CTL") != nullptr && (only == nullptr || std::string(only) == name)) {
            active_ = command("enable");
        }
    }
    ~ProfiledRegion() {
        if (active_) {
            command("disable");
        }
    }
    ProfiledRegion(const ProfiledRegion&) = delete;
    ProfiledRegion& operator=(const ProfiledRegion&) = delete;

private:
    static bool command(const char* text) {
        FILE* fifo = std::fopen(getenv("BENCH_PERF_CTL"), "w");
        if (fifo == nullptr) {
            return false;
        }
        std::fprintf(fifo, "%s\n", text);
        std::fclose(fifo);
        return true;
    }
    bool active_ = false;
};

// The preferred model of each of the sixteen slots.
inline QStringList sixteenModels() {
    QStringList models;
    for (const auto& slot : solvane::modelSlots()) {
        models << QString::fromLatin1(slot.preferredModel);
    }
    return models;
}

struct Phase {
    double cpu = 0; // whole process, seconds
    double wall = 0;
    StallMeter::Stalls stalls;
    qint64 bytes = 0; // answer characters shown at the end
};

// One send to `models` straight into the engine, as the workspace's send hands it over, until
// every model call has ended.
inline Phase engineSend(std::shared_ptr<SqliteDatabase> db, qint64 chatId, const QString& prompt,
                        const QStringList& models) {
    Phase phase;
    StallMeter meter;
    QCoro::waitFor(solvane::sqlite_queries::createChat(db, chatId));
    const qint64 promptId =
        QCoro::waitFor(solvane::sqlite_queries::savePrompt(db, chatId, QString(), prompt));
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    meter.start();
    QCoro::waitFor(solvane::fireParallelOpenRouterRequests("bench-key", prompt, chatId, promptId, models, {},
                                                           1440, QString()));
    if (!runUntil([] { return solvane::runningModelCalls() == 0; }, 120000)) {
        std::fprintf(stderr, "model calls did not finish\n");
    }
    phase.stalls = meter.stop();
    phase.wall = double(wall.elapsed()) / 1000.0;
    phase.cpu = cpuSeconds() - cpu0;
    for (const auto& w : FFAppState::instance().workspaceWindows) {
        phase.bytes += w.value("message").toString().size();
    }
    return phase;
}

inline void printStalls(const StallMeter::Stalls& s) {
    std::printf("longest stall %.2f ms (UI thread on CPU %.2f ms of it), p99 gap %.2f ms, most UI-thread CPU "
                "between two ticks %.2f ms",
                s.longestMs, s.longestCpuMs, s.p99Ms, s.busiestCpuMs);
}

} // namespace bench
