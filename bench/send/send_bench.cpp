// Sixteen models streaming at once: the engine's CPU time per streamed chunk and its longest
// UI-thread stall, against a plain reader of the same streams in the same run. Then two answers
// of 5 MB each (masked values to restore, tables to file) finishing together: the longest
// UI-thread stall of that send.
//
// The local backend runs in a child process so that its CPU time is not counted. Run:
//   cmake --build --preset release --target bench_send && build/release/bench/send/bench_send

#include "../support/streaming_bench.h"
#include "app_state.h"
#include "backend/sqlite/sqlite_manager.h"
#include "backend/sqlite/sqlite_queries.h"
#include "custom_code/actions/execute_single_model_call.h"
#include "custom_code/actions/fire_parallel_open_router_requests.h"
#include "custom_code/functions/model_slot_filters.h"
#include "custom_code/functions/openrouter_request.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace lb = solvane::local_backend;

namespace {

using bench::cpuSeconds;
using bench::peakRssKb;
using bench::runUntil;
using bench::StallMeter;

constexpr int kModels = 16;
constexpr int kChunks = 2000;

constexpr char kLargePrompt[] = "Large answers for alice@example.com";

// The completions: kChunks events, one HTTP chunk each, or the large answer when the prompt
// asks for it.
lb::ScriptedReply benchReply(const lb::Request& request) {
    const std::string model = bench::requestedModel(request);
    if (request.body.find("Large answers for") != std::string::npos) {
        return bench::largeReply(model);
    }
    return bench::wordStream(model, kChunks);
}

using bench::Phase;
using bench::sixteenModels;

Phase plainReaders(const QString& base) {
    Phase phase;
    StallMeter meter;
    QNetworkAccessManager client;
    int open = kModels;
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    meter.start();
    for (const QString& model : sixteenModels()) {
        QNetworkRequest request(QUrl(base + "/api/v1/chat/completions"));
        request.setRawHeader("Authorization", "Bearer bench");
        request.setRawHeader("Content-Type", "application/json");
        const QByteArray body = "{\"model\":\"" + model.toUtf8() + "\",\"stream\":true}";
        QNetworkReply* reply = client.post(request, body);
        QObject::connect(reply, &QNetworkReply::readyRead,
                         [&phase, reply] { phase.bytes += reply->readAll().size(); });
        QObject::connect(reply, &QNetworkReply::finished, [&open, reply] {
            --open;
            reply->deleteLater();
        });
    }
    if (!runUntil([&] { return open == 0; }, 120000)) {
        std::fprintf(stderr, "plain readers did not finish\n");
    }
    phase.stalls = meter.stop();
    phase.wall = double(wall.elapsed()) / 1000.0;
    phase.cpu = cpuSeconds() - cpu0;
    return phase;
}

Phase engineSend(std::shared_ptr<SqliteDatabase> db, qint64 chatId, const QString& prompt = "Bench prompt",
                 const QStringList& models = sixteenModels()) {
    return bench::engineSend(std::move(db), chatId, prompt, models);
}

} // namespace

int main(int argc, char** argv) {
    const bench::ChildBackend backend(benchReply);
    if (backend.baseUrl().isEmpty()) {
        return 1;
    }
    const QString base = backend.baseUrl();

    QCoreApplication app(argc, argv);
    const bench::BenchFolders folders;
    qputenv("SOLVANE_OPENROUTER_BASE", base.toUtf8());
    QCoro::waitFor(SQLiteManager::initialize());
    auto db = SQLiteManager::database();
    const StallMeter::Stalls idle = bench::idleLoop();
    const Phase plain = plainReaders(base);
    // The product's own timings: 120 ms between the starts, 120 s time-outs. On loopback a
    // stream is over before the next one starts.
    const Phase engine = engineSend(db, 42);
    const long engineRssKb = peakRssKb();
    // A harder case: all sixteen started together, so that their bursts overlap.
    solvane::EngineTimings together = solvane::engineTimings();
    together.requestStagger = std::chrono::milliseconds(0);
    solvane::setEngineTimings(together);
    const Phase burst = [&] {
        const bench::ProfiledRegion region("together");
        return engineSend(db, 43);
    }();
    // Two 5 MB answers finishing together, masking on (each answer has placeholders to restore).
    FFAppState::instance().setMaskingEnabled(true);
    const Phase large =
        engineSend(db, 44, QString::fromLatin1(kLargePrompt), {"openai/gpt-4o", "mistralai/mistral-large"});
    qint64 largeStored = 0;
    for (const SqliteRow& row :
         QCoro::waitFor(db->query("SELECT length(response_text) AS n FROM ai_responses WHERE chat_id = 44 "
                                  "AND status = 'success'"))) {
        largeStored += row.value("n").toLongLong();
    }

    const double chunks = double(kModels) * kChunks;
    auto stalls = [](const StallMeter::Stalls& s) {
        std::printf("longest stall %.2f ms (UI thread on CPU %.2f ms of it), most UI-thread CPU between two "
                    "ticks %.2f ms",
                    s.longestMs, s.longestCpuMs, s.busiestCpuMs);
    };
    std::printf("streams: %d x %d chunks\n", kModels, kChunks);
    std::printf("idle event loop: ");
    stalls(idle);
    std::printf("\nplain reader: %.3f s CPU, %.3f s wall, %.2f us CPU/chunk, %lld bytes\n  ", plain.cpu,
                plain.wall, plain.cpu / chunks * 1e6, static_cast<long long>(plain.bytes));
    stalls(plain.stalls);
    std::printf("\nengine, started 120 ms apart: %.3f s CPU, %.3f s wall, %.2f us CPU/chunk, %lld answer "
                "characters shown\n  ",
                engine.cpu, engine.wall, engine.cpu / chunks * 1e6, static_cast<long long>(engine.bytes));
    stalls(engine.stalls);
    std::printf("\nengine, all started together: %.3f s CPU, %.3f s wall, %.2f us CPU/chunk, %lld answer "
                "characters shown\n  ",
                burst.cpu, burst.wall, burst.cpu / chunks * 1e6, static_cast<long long>(burst.bytes));
    stalls(burst.stalls);
    std::printf("\ntwo 5 MB answers, masking on: %.3f s CPU, %.3f s wall, %lld characters stored\n  ",
                large.cpu, large.wall, static_cast<long long>(largeStored));
    stalls(large.stalls);
    std::printf("\nratio engine/plain CPU per chunk: %.2f (started together: %.2f)\n", engine.cpu / plain.cpu,
                burst.cpu / plain.cpu);
    std::printf("peak resident memory: %ld KiB after the first send, %ld KiB in all\n", engineRssKb,
                peakRssKb());
    return 0;
}
