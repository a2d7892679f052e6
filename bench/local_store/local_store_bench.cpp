// Speed of the local store as the screens and the engine use it: the chat list with a search
// text over 10,000 chats, one chat's 2,000 answers, and the round trip of a trivial statement
// through the worker thread. The CPU column is the whole process's CPU time (worker included),
// which stays meaningful on a busy machine where the wall time does not.

#include "backend/sqlite/sqlite_manager.h"
#include "flutter_flow/known_folders.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

std::shared_ptr<SqliteDatabase> db;

void populate() {
    // 10,000 chats, every tenth about a budget, with spread-out timestamps and stars.
    const QString chats = QStringLiteral(
        "INSERT INTO chats (id, title, created_at, updated_at, is_starred) "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
        "SELECT 1735689600000 + i, 'Chat ' || i || CASE WHEN i % 10 = 0 THEN ' budget review' ELSE ' notes' "
        "END, "
        "datetime('2025-01-01', '+' || i || ' minutes'), datetime('2025-01-01', '+' || (i * 7919 % 10000) || "
        "' minutes'), i % 3 = 0 FROM n;");
    QCoro::waitFor(db->execute(chats));
    // One chat with 1,000 prompts and two answers of about 1,500 characters each.
    const QString prompts =
        QStringLiteral("INSERT INTO prompts (id, chat_id, prompt_text, media_paths, created_at) "
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                       "SELECT i, 1, 'Question number ' || i || ' about the quarterly figures?', '', "
                       "datetime('2025-01-01', '+' || i || ' minutes') FROM n;");
    QCoro::waitFor(db->execute(prompts));
    const QString answers = QStringLiteral(
        "INSERT INTO ai_responses (prompt_id, chat_id, model_name, model_variant, response_text, "
        "response_type, "
        "media_url, privacy_status, status, created_at) "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "SELECT (i + 1) / 2, 1, CASE WHEN i % 2 = 0 THEN 'anthropic/claude' ELSE 'openai/gpt' END, '', "
        "'Answer ' || i || ': ' || replace(hex(zeroblob(750)), '00', 'ab '), 'text', '', 'safe', 'success', "
        "datetime('2025-01-01', '+' || ((i + 1) / 2) || ' minutes') FROM n;");
    QCoro::waitFor(db->execute(answers));
}

void BM_GetAllChatsWithSearch(benchmark::State& state, const char* search) {
    SQLiteManager& manager = SQLiteManager::instance();
    size_t rows = 0;
    for (auto _ : state) {
        rows = QCoro::waitFor(manager.getAllChats(0, QString::fromUtf8(search))).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK_CAPTURE(BM_GetAllChatsWithSearch, budget, "budget")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_GetAllChatsWithSearch, every_chat, "Chat")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_GetResponsesByChat(benchmark::State& state) {
    SQLiteManager& manager = SQLiteManager::instance();
    size_t rows = 0;
    for (auto _ : state) {
        rows = QCoro::waitFor(manager.getResponsesByChat(1)).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_GetResponsesByChat)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_TrivialStatementRoundTrip(benchmark::State& state) {
    const QString sql = QStringLiteral("SELECT 1;");
    for (auto _ : state) {
        benchmark::DoNotOptimize(QCoro::waitFor(db->query(sql)).size());
    }
}
BENCHMARK(BM_TrivialStatementRoundTrip)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    solvane::KnownFolders::setApplicationDataOverride(dir.path());
    QCoro::waitFor(SQLiteManager::initialize());
    db = SQLiteManager::database();
    populate();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    db.reset();
    SQLiteManager::closeDatabase();
    return 0;
}
