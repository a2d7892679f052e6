// Sixteen models streaming at once into the answer windows on screen: the UI thread's longest
// stall and 99th-percentile gap between event-loop ticks against the idle loop's, and the CPU
// time per streamed chunk with the windows drawn against the engine alone, all in one run.
//
// The answer strip with its windows stands in the middle of a window of the workspace's size,
// drawn off screen (QT_QPA_PLATFORM=offscreen unless set; Xvfb works too). The strip follows
// every notification of the app state, as the workspace page makes it. The local backend runs
// in a child process so that its CPU time is not counted. BENCH_TRACE=1 writes the time of
// every strip update and every paint of the window to standard error. Run:
//   cmake --build --preset release --target bench_workspace && build/release/bench/workspace/bench_workspace

#include "../support/streaming_bench.h"

#include "app_state.h"
#include "backend/sqlite/sqlite_manager.h"
#include "backend/sqlite/sqlite_queries.h"
#include "components/prompt_window/prompt_window_widget.h"
#include "custom_code/actions/execute_single_model_call.h"
#include "custom_code/actions/fire_parallel_open_router_requests.h"
#include "custom_code/functions/model_slot_filters.h"
#include "custom_code/functions/openrouter_request.h"
#include "custom_code/widgets/prompt_workspace_strip.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/preferences.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>

namespace {

using bench::StallMeter;

constexpr int kModels = 16;
constexpr int kChunks = 2000;

QStringList benchModels() {
    QStringList models;
    for (const auto& slot : solvane::modelSlots()) {
        models << QString::fromLatin1(slot.preferredModel);
    }
    return models;
}

struct Phase {
    double cpu = 0;
    double wall = 0;
    StallMeter::Stalls stalls;
    int renders = 0;
};

// The workspace's middle: the strip under a header-high gap, in a 1280 x 720 window.
class Screen : public QWidget {
public:
    Screen() {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 80, 0, 160);
        strip = new PromptWorkspaceStrip();
        column->addWidget(strip, 1);
        QObject::connect(&FFAppState::instance(), &FFAppState::changed, strip, [this] {
            QElapsedTimer t;
            t.start();
            strip->setWindows(FFAppState::instance().workspaceWindows);
            if (getenv("BENCH_TRACE")) {
                std::fprintf(stderr, "setWindows %lld us\n", static_cast<long long>(t.nsecsElapsed() / 1000));
            }
        });
        resize(1280, 720);
    }
    bool event(QEvent* e) override {
        if (e->type() != QEvent::UpdateRequest || !getenv("BENCH_TRACE")) {
            return QWidget::event(e);
        }
        QElapsedTimer t;
        t.start();
        const bool r = QWidget::event(e);
        std::fprintf(stderr, "paint %lld us\n", static_cast<long long>(t.nsecsElapsed() / 1000));
        return r;
    }
    int renders() const {
        int total = 0;
        for (const PromptWindowWidget* window : strip->findChildren<PromptWindowWidget*>()) {
            total += window->renderCount();
        }
        return total;
    }
    PromptWorkspaceStrip* strip;
};

Phase send(std::shared_ptr<SqliteDatabase> db, qint64 chatId, const Screen* screen) {
    Phase phase;
    StallMeter meter;
    FFAppState::instance().update([] { FFAppState::instance().workspaceWindows.clear(); });
    QCoro::waitFor(solvane::sqlite_queries::createChat(db, chatId));
    const qint64 promptId =
        QCoro::waitFor(solvane::sqlite_queries::savePrompt(db, chatId, QString(), "Bench prompt"));
    const double cpu0 = bench::cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    meter.start();
    QCoro::waitFor(solvane::fireParallelOpenRouterRequests("bench-key", "Bench prompt", chatId, promptId,
                                                           benchModels(), {}, 1440, QString()));
    if (!bench::runUntil([] { return solvane::runningModelCalls() == 0; }, 120000)) {
        std::fprintf(stderr, "model calls did not finish\n");
    }
    // The last answers' windows are drawn at the next frame tick: part of the send.
    const qint64 settled = wall.elapsed() + 50;
    bench::runUntil([&] { return wall.elapsed() >= settled; }, 100);
    phase.stalls = meter.stop();
    phase.wall = double(wall.elapsed()) / 1000.0;
    phase.cpu = bench::cpuSeconds() - cpu0;
    phase.renders = screen ? screen->renders() : 0;
    return phase;
}

void printPhase(const char* what, const Phase& phase, double chunks) {
    std::printf("%s: %.3f s CPU, %.3f s wall, %.2f us CPU/chunk", what, phase.cpu, phase.wall,
                phase.cpu / chunks * 1e6);
    if (phase.renders > 0) {
        std::printf(", %d window redraws", phase.renders);
    }
    std::printf("\n  ");
    bench::printStalls(phase.stalls);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    int fds[2];
    if (pipe(fds) != 0) {
        return 1;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        bench::serveBackend(fds[1], [](const bench::lb::Request& request) {
            return bench::wordStream(bench::requestedModel(request), kChunks);
        });
    }
    close(fds[1]);
    char buffer[128] = {};
    const ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    if (n <= 0) {
        return 1;
    }
    const QString base = QString::fromLatin1(buffer).trimmed();

    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTemporaryDir appData;
    QTemporaryDir documents;
    solvane::KnownFolders::setApplicationDataOverride(appData.path());
    solvane::KnownFolders::setDocumentsOverride(documents.path());
    solvane::KnownFolders::setAssetsOverride(QStringLiteral(SOLVANE_BENCH_ASSETS));
    solvane::Preferences::instance().setFilePathForTests(appData.filePath("prefs.json"));
    FlutterFlowTheme::loadBundledFonts(QStringLiteral(SOLVANE_BENCH_ASSETS));
    qputenv("SOLVANE_OPENROUTER_BASE", base.toUtf8());
    QCoro::waitFor(SQLiteManager::initialize());
    auto db = SQLiteManager::database();

    // The engine alone: nothing listens to the app state.
    const StallMeter::Stalls idleBare = bench::idleLoop();
    const Phase engine = send(db, 41, nullptr);

    // The same sends with the windows on screen.
    Screen screen;
    screen.show();
    const StallMeter::Stalls idleShown = bench::idleLoop();
    const Phase shown = send(db, 42, &screen);
    const long shownRssKb = bench::peakRssKb();
    // A harder case: all sixteen started together, so that their bursts and ends overlap.
    solvane::EngineTimings together = solvane::engineTimings();
    together.requestStagger = std::chrono::milliseconds(0);
    solvane::setEngineTimings(together);
    const Phase engineBurst = [&] {
        screen.hide();
        return send(db, 43, nullptr);
    }();
    screen.show();
    bench::idleLoop(); // the shown window settles
    const Phase shownBurst = send(db, 44, &screen);

    const double chunks = double(kModels) * kChunks;
    std::printf("streams: %d x %d chunks; windows %s\n", kModels, kChunks,
                qPrintable(QGuiApplication::platformName()));
    std::printf("idle event loop, no window: ");
    bench::printStalls(idleBare);
    std::printf("\nidle event loop, strip shown: ");
    bench::printStalls(idleShown);
    std::printf("\n");
    printPhase("engine alone, started 120 ms apart", engine, chunks);
    printPhase("windows shown, started 120 ms apart", shown, chunks);
    printPhase("engine alone, all started together", engineBurst, chunks);
    printPhase("windows shown, all started together", shownBurst, chunks);
    std::printf("CPU per chunk, windows shown / engine alone: %.2f (started together: %.2f)\n",
                shown.cpu / engine.cpu, shownBurst.cpu / engineBurst.cpu);
    std::printf("longest stall beyond the idle loop's: %.2f ms (started together: %.2f ms)\n",
                shown.stalls.longestMs - idleShown.longestMs,
                shownBurst.stalls.longestMs - idleShown.longestMs);
    std::printf("peak resident memory: %ld KiB after the first shown send, %ld KiB in all\n", shownRssKb,
                bench::peakRssKb());
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return 0;
}
