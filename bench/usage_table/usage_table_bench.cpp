// The settings page's usage table over a log of 50,000 usage rows: the time from the view's
// start until its table is drawn, the time of a refresh, the UI thread's longest stall in each
// (against the idle loop's), and the process's peak memory. Two logs: the rows spread over the
// last twelve months (what a year of use leaves), and all 50,000 in the current month (the
// most the per-brand sums ever cover). Each log is read with the engine's index on
// (month, brand) in place, as the engine creates it before its first usage row.
//
// Drawn off screen (QT_QPA_PLATFORM=offscreen unless set). Run:
//   cmake --build --preset release --target bench_usage_table &&
//   build/release/bench/usage_table/bench_usage_table

#include "../support/streaming_bench.h"

#include "backend/sqlite/sqlite_manager.h"
#include "custom_code/actions/usage_log.h"
#include "custom_code/widgets/usage_table.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

using bench::StallMeter;

constexpr int kRows = 50000;

// 50,000 rows of eight brands and 10,000 prompts; `days` is how many days back they reach
// (0: all of them today). Written in one statement, inside the database.
void fillLog(const std::shared_ptr<SqliteDatabase>& db, int days) {
    QCoro::waitFor(db->execute(QStringLiteral("DELETE FROM usage_log;")));
    const QString sql =
        QStringLiteral(
            "INSERT INTO usage_log (prompt_id, created_at, day, month, model_id, brand, cost, prompt_tokens, "
            "completion_tokens) "
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1), "
            "d(i, day) AS (SELECT i, date('now', 'localtime', '-' || (CASE WHEN %2 = 0 THEN 0 ELSE "
            "(%1 - i) * %2 / %1 END) || ' days') FROM n) "
            "SELECT i / 5 + 1, day || 'T12:00:00.000', day, substr(day, 1, 7), "
            "CASE i % 8 WHEN 0 THEN 'anthropic/claude-sonnet-4' WHEN 1 THEN 'openai/gpt-5' "
            "WHEN 2 THEN 'google/gemini-2.5-pro' WHEN 3 THEN 'deepseek/deepseek-chat' "
            "WHEN 4 THEN 'mistralai/mistral-large' WHEN 5 THEN 'x-ai/grok-4' WHEN 6 THEN "
            "'meta-llama/llama-4' "
            "ELSE 'qwen/qwen3' END, "
            "CASE i % 8 WHEN 0 THEN 'Claude' WHEN 1 THEN 'ChatGPT' WHEN 2 THEN 'Gemini' WHEN 3 THEN "
            "'DeepSeek' "
            "WHEN 4 THEN 'Mistral' WHEN 5 THEN 'Grok' WHEN 6 THEN 'Llama' ELSE 'Qwen' END, "
            "(i % 97) * 0.000137, 1200, 800 FROM d;")
            .arg(kRows)
            .arg(days);
    QCoro::waitFor(db->execute(sql));
}

struct Phase {
    double ms = 0; // start (or refresh) until the table is drawn
    StallMeter::Stalls stalls;
    int lines = 0;
};

// The table is loaded: draws it and ends the phase. What follows the load at the next frame
// ticks belongs to it as well.
void drawn(Phase& phase, QWidget* window, UsageTable* table, const QElapsedTimer& wall, StallMeter& meter) {
    window->repaint();
    phase.ms = double(wall.nsecsElapsed()) / 1e6;
    const qint64 settled = wall.elapsed() + 50;
    bench::runUntil([&] { return wall.elapsed() >= settled; }, 100);
    phase.stalls = meter.stop();
    phase.lines = int(table->shownLines().size());
}

// One view in a window of the page column's size, from its start until its table is drawn.
Phase open(QWidget* window) {
    Phase phase;
    StallMeter meter;
    QElapsedTimer wall;
    meter.start();
    wall.start();
    auto* table = new UsageTable();
    bool loaded = false;
    QObject::connect(table, &UsageTable::loaded, [&] { loaded = true; });
    window->layout()->addWidget(table);
    if (!bench::runUntil([&] { return loaded; }, 60000)) {
        std::fprintf(stderr, "the usage table did not load\n");
    }
    drawn(phase, window, table, wall, meter);
    return phase;
}

Phase refresh(QWidget* window) {
    Phase phase;
    auto* table = window->findChild<UsageTable*>();
    StallMeter meter;
    QElapsedTimer wall;
    bool loaded = false;
    const auto connection = QObject::connect(table, &UsageTable::loaded, [&] { loaded = true; });
    meter.start();
    wall.start();
    QCoro::Task<> pressing = table->refreshButton()->press(); // as a tap on the refresh button
    if (!bench::runUntil([&] { return loaded && !table->refreshButton()->busy(); }, 60000)) {
        std::fprintf(stderr, "the usage table did not refresh\n");
    }
    drawn(phase, window, table, wall, meter);
    QObject::disconnect(connection);
    delete table;
    return phase;
}

void print(const char* what, const Phase& phase) {
    std::printf("  %s: %.2f ms to the drawn table (%d lines)\n    ", what, phase.ms, phase.lines);
    bench::printStalls(phase.stalls);
    std::printf("\n");
}

// The slowest of `runs` opens and refreshes (time and stall each their own worst).
void measure(QWidget* window, int runs) {
    Phase openWorst;
    Phase refreshWorst;
    for (int i = 0; i < runs; ++i) {
        const Phase opened = open(window);
        const Phase refreshed = refresh(window);
        for (auto [worst, phase] : {std::pair{&openWorst, &opened}, std::pair{&refreshWorst, &refreshed}}) {
            worst->ms = std::max(worst->ms, phase->ms);
            worst->lines = phase->lines;
            if (phase->stalls.longestMs > worst->stalls.longestMs) {
                worst->stalls = phase->stalls;
            }
        }
    }
    print("open (worst of the runs)", openWorst);
    print("refresh (worst of the runs)", refreshWorst);
}

QtMessageHandler standardHandler = nullptr;

// The offscreen platform says this at every layout of a window.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!message.contains(QLatin1String("propagateSizeHints")) && standardHandler) {
        standardHandler(type, context, message);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    standardHandler = qInstallMessageHandler(quietHandler);
    QApplication app(argc, argv);
    const bench::BenchFolders folders;
    FlutterFlowTheme::loadBundledFonts(QStringLiteral(SOLVANE_BENCH_ASSETS));
    QCoro::waitFor(SQLiteManager::initialize());
    auto db = SQLiteManager::database();
    QCoro::waitFor(prepareUsageTable(db)); // the table and the index, as the engine makes them

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(40, 32, 40, 40);
    window.resize(760, 720);
    window.show();

    // The page around the table has drawn its texts before: fonts and glyphs are loaded once here.
    std::printf("empty log (warm-up, fonts and glyphs loaded):\n");
    print("open", open(&window));
    print("refresh", refresh(&window));

    const StallMeter::Stalls idle = bench::idleLoop();
    std::printf("idle loop: ");
    bench::printStalls(idle);
    std::printf("\npeak resident memory before any log: %ld KiB\n", bench::peakRssKb());

    const struct {
        const char* name;
        int days;
    } logs[] = {{"50,000 rows over twelve months", 365}, {"50,000 rows in this month", 0}};
    for (const auto& log : logs) {
        fillLog(db, log.days);
        std::printf("%s, five opens and refreshes:\n", log.name);
        measure(&window, 5);
        std::printf("  peak resident memory: %ld KiB\n", bench::peakRssKb());
    }
    db.reset();
    SQLiteManager::closeDatabase();
    return 0;
}
