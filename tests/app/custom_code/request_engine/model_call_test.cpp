#include "engine_fixture.h"

#include "custom_code/actions/execute_single_model_call.h"
#include "custom_code/actions/masker.h"
#include "custom_code/actions/openrouter_completion.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/work_pool.h"
#include "redirect_servers.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <ctime>

#include <mutex>

using namespace engine_test;
using solvane::ModelCall;

namespace {

class ModelCallTest : public EngineFixture {
protected:
    // One "thinking" window at index 0 owned by a new send, and the call that answers it.
    ModelCall callFor(const QString& model, qint64 chatId = 1001) {
        promptId = newChatWithPrompt(chatId, "Tell me something");
        QCoro::waitFor(solvane::sqlite_queries::saveAiResponse(db, promptId, chatId, model, "not_safe"));
        const int send = ++sendSequence;
        WorkspaceWindow window;
        window["model"] = model;
        window["status"] = "thinking";
        window["question"] = "Tell me something";
        FFAppState::instance().update([&] { FFAppState::instance().workspaceWindows = {window}; });
        ModelCall call;
        call.sessionKey = kKey;
        call.chatId = chatId;
        call.headerTimestamp = "09:05 - 03-02-2026";
        call.prompt = "Tell me something";
        call.promptLabel = "Prompt 03-02-2026 09-05-07";
        call.promptId = promptId;
        call.privacyStatus = "not_safe";
        call.modelId = model;
        call.messages = nlohmann::ordered_json::array({{{"role", "user"}, {"content", "Tell me something"}}});
        call.sendNumber = send;
        call.displayName = model;
        call.database = db;
        return call;
    }
    void run(ModelCall call) {
        QCoro::waitFor(solvane::executeSingleModelCall(std::move(call)));
        ASSERT_TRUE(waitForCalls());
    }
    SqliteRow answerRow() {
        auto r = rows("SELECT * FROM ai_responses WHERE prompt_id = ?", {promptId});
        EXPECT_EQ(r.size(), 1u);
        return r.empty() ? SqliteRow() : r.front();
    }
    qint64 usageRows() {
        auto r = rows("SELECT COUNT(*) AS n FROM sqlite_master WHERE name = 'usage_log'");
        if (r.front().value("n").toLongLong() == 0) {
            return 0;
        }
        return rows("SELECT COUNT(*) AS n FROM usage_log").front().value("n").toLongLong();
    }
    // Records the arrival time of every completion request, answering with `replies` in turn.
    std::vector<qint64> recordArrivals(std::vector<lb::ScriptedReply> replies) {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        auto state = std::make_shared<std::pair<std::mutex, std::vector<qint64>>>();
        arrivals = state;
        auto list = std::make_shared<std::vector<lb::ScriptedReply>>(std::move(replies));
        backend.server().streamRoute("POST", lb::kChatCompletionsPath,
                                     [clock, state, list](const lb::Request&) {
                                         std::lock_guard lock(state->first);
                                         state->second.push_back(clock->elapsed());
                                         const size_t i = std::min(state->second.size(), list->size()) - 1;
                                         return (*list)[i];
                                     });
        return {};
    }
    std::vector<qint64> arrivalTimes() {
        std::lock_guard lock(arrivals->first);
        return arrivals->second;
    }

    qint64 promptId = 0;
    std::shared_ptr<std::pair<std::mutex, std::vector<qint64>>> arrivals;
};

const QString kStampLine = "openai/gpt-4o - 09:05 - 03-02-2026 - ZDR \u2717";

// A stream that sends usage and then fails with "overloaded".
lb::ScriptedReply overloadedWithUsage() {
    std::vector<lb::StreamEvent> events(2);
    events[0].content = "partial ";
    events[1].usage = lb::completionUsage(5, 6, 0.001);
    std::string bytes = lb::sseStream("openai/gpt-4o", events, false);
    bytes += "data: {\"error\":{\"message\":\"Model is overloaded\",\"code\":529}}\n\n";
    return lb::ScriptedReply::chunked(200, lb::cutIntoChunks(bytes));
}

TEST_F(ModelCallTest, RateLimitedThreeTimesRetriesTwiceAtTheRightOffsets) {
    recordArrivals({lb::ScriptedReply::respond(429, "slow down", "text/plain")});
    QElapsedTimer clock;
    clock.start();
    run(callFor("openai/gpt-4o"));
    const auto times = arrivalTimes();
    ASSERT_EQ(times.size(), 3u);
    // Retry waits run on Qt's coarse timers, which may fire up to 5% early.
    EXPECT_GE(times[1] - times[0], timings.firstRetryDelay.count() * 95 / 100);
    EXPECT_GE(times[2] - times[1], timings.secondRetryDelay.count() * 95 / 100);
    EXPECT_LT(times[2] - times[1], timings.secondRetryDelay.count() + 2000);
    EXPECT_EQ(field(0, "status"), "done");
    EXPECT_EQ(field(0, "responseType"), "error");
    EXPECT_EQ(field(0, "message"), kStampLine + "\n\nError: HTTP 429");
    const SqliteRow row = answerRow();
    EXPECT_EQ(row.value("status").toString(), "error");
    EXPECT_EQ(row.value("response_type").toString(), "error");
    EXPECT_EQ(row.value("response_text").toString(), kStampLine + "\n\nError: HTTP 429");
}

TEST_F(ModelCallTest, RetryDecisionsByStatusAndMessage) {
    struct Case {
        const char* name;
        std::vector<lb::ScriptedReply> replies;
        size_t attempts;
        QString messageEnd;
        qint64 usageRows;
    };
    std::vector<Case> cases;
    cases.push_back({"400 with a JSON message",
                     {lb::errorReply(400, "openai/gpt-x is not a valid model ID")},
                     1,
                     "Error: openai/gpt-x is not a valid model ID",
                     0});
    cases.push_back({"503 whose message names no retry cause",
                     {lb::errorReply(503, "Service unavailable"), lb::errorReply(503, "Service unavailable"),
                      lb::streamedTextReply("openai/gpt-4o", "Recovered fine")},
                     3,
                     "Recovered fine",
                     1});
    cases.push_back({"overloaded events with usage, then an answer",
                     {overloadedWithUsage(), overloadedWithUsage(),
                      lb::streamedTextReply("openai/gpt-4o", "Third time lucky")},
                     3,
                     "Third time lucky",
                     3});
    cases.push_back({"empty stream",
                     {lb::ScriptedReply::chunked(200, {{": OPENROUTER PROCESSING\n\n"}})},
                     1,
                     "Error: empty response",
                     0});
    // A 200 that is no stream: the server's own words when it sent some.
    cases.push_back(
        {"200 whose body is a JSON error",
         {lb::ScriptedReply::respond(200, R"({"error":{"message":"Insufficient credits","code":402}})")},
         1,
         "Error: Insufficient credits",
         0});
    cases.push_back({"200 with an empty body",
                     {lb::ScriptedReply::respond(200, "", "text/event-stream")},
                     1,
                     "Error: empty response",
                     0});
    // Events that cannot be read are no answer when nothing else came; around readable ones
    // they are skipped (the text stays, the log tells).
    cases.push_back(
        {"no event readable",
         {lb::ScriptedReply::chunked(200, {{"data: {\"choices\":[{\"delta\n\ndata: [DONE]\n\n"}})},
         1,
         "Error: No event of the answer could be read",
         0});
    cases.push_back(
        {"one event unreadable among good ones",
         {lb::ScriptedReply::chunked(
             200, {{"data: {\"choices\":[{\"delta\":{\"content\":\"Kept \\ud83c\"}}]}\n\n"
                    "data: {oops\n\n"
                    "data: {\"choices\":[{\"delta\":{\"content\":\"\\udf89 too\"}}]}\n\ndata: [DONE]\n\n"}})},
         1,
         "Kept \U0001F389 too",
         0});
    cases.push_back({"mid-stream error",
                     {lb::midStreamErrorReply("openai/gpt-4o", "Half an ", "Upstream died")},
                     1,
                     "Error: Upstream died",
                     0});
    qint64 chatId = 2000;
    solvane::LogCapture log;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.server().clearRequests();
        backend.server().script(lb::kChatCompletionsPath, c.replies);
        const qint64 before = usageRows();
        run(callFor("openai/gpt-4o", ++chatId));
        backend.server().clearScript(lb::kChatCompletionsPath);
        EXPECT_EQ(completions().size(), c.attempts);
        EXPECT_TRUE(field(0, "message").endsWith(c.messageEnd)) << field(0, "message").toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return usageRows() - before == c.usageRows; }, 2000))
            << usageRows() - before;
    }
    EXPECT_EQ(log.lines()
                  .filter("streamCompletion: 1 of 3 events skipped, unreadable (first: not JSON at byte")
                  .size(),
              1);
}

// The image route: a 200 that carries an error or nothing shows why, never a bare failure.
TEST_F(ModelCallTest, PlainRouteShowsTheServersOwnError) {
    const std::vector<std::pair<lb::ScriptedReply, QString>> cases = {
        {lb::ScriptedReply::respond(200, R"({"error":{"message":"Image generation is unavailable"}})"),
         "Error: Image generation is unavailable"},
        {lb::ScriptedReply::respond(200, R"({"error":"No endpoints found"})"), "Error: No endpoints found"},
        {lb::ScriptedReply::respond(200, ""), "Error: empty response"},
    };
    qint64 chatId = 4100;
    for (const auto& [reply, expected] : cases) {
        SCOPED_TRACE(expected.toStdString());
        backend.server().script(lb::kChatCompletionsPath, {reply});
        run(callFor("openai/gpt-5-image-mini", ++chatId));
        EXPECT_TRUE(field(0, "message").endsWith(expected)) << field(0, "message").toStdString();
        EXPECT_EQ(answerRow().value("status").toString(), "error");
    }
}

// Finishing an answer (restore, reply blocks, tables, the window's fields) takes time in
// proportion to its size; none of it may hold the UI thread. An answer with placeholders and
// tables (2 MB): the most CPU time the UI thread spends between two ticks of a 1 ms timer stays far
// below what doing that work there takes (well over half a second for this answer in a debug
// build). CPU time, not wall time, so a busy machine does not decide the result.
TEST_F(ModelCallTest, FinishingALargeAnswerLeavesTheUiThreadFree) {
    std::string text;
    for (int n = 0; text.size() < 2 * 1024 * 1024; ++n) {
        text += "Paragraph " + std::to_string(n) +
                ": write to [EMAIL_1] about the **results**, see "
                "[the notes](https://example.com/" +
                std::to_string(n) + ").\n\n";
        if (n % 50 == 49) {
            text += "| Name | Value |\n|---|---:|\n";
            for (int row = 0; row < 40; ++row) {
                text += "| item " + std::to_string(row) + " | " + std::to_string(row * 7) + " |\n";
            }
            text += "\n";
        }
    }
    std::vector<lb::StreamEvent> events;
    for (size_t at = 0; at < text.size(); at += 4096) {
        lb::StreamEvent event;
        event.content = text.substr(at, 4096);
        events.push_back(std::move(event));
    }
    const std::string sse = lb::sseStream("openai/gpt-4o", events);
    std::vector<lb::Chunk> chunks;
    for (size_t at = 0; at < sse.size(); at += 64 * 1024) {
        chunks.push_back({sse.substr(at, 64 * 1024)});
    }
    backend.server().script(lb::kChatCompletionsPath, {lb::ScriptedReply::chunked(200, std::move(chunks))});
    ModelCall call = callFor("openai/gpt-4o", 4500);
    auto masker = std::make_shared<Masker>(4500, QStringList(), db);
    masker->addExisting("[EMAIL_1]", "alice@example.com");
    call.masker = masker;

    const auto threadCpuNs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    qint64 lastCpu = threadCpuNs();
    qint64 busiest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = threadCpuNs();
        busiest = std::max(busiest, now - lastCpu);
        lastCpu = now;
    });
    tick.start();
    run(std::move(call));
    tick.stop();

    const QString stored = answerRow().value("response_text").toString();
    EXPECT_EQ(answerRow().value("status").toString(), "success");
    EXPECT_GT(stored.size(), 2 * 1024 * 1024);
    EXPECT_FALSE(stored.contains("[EMAIL_1]"));
    EXPECT_TRUE(stored.contains("write to alice@example.com about"));
    EXPECT_TRUE(QFileInfo(field(0, "docPath")).isFile()) << field(0, "docPath").toStdString();
    EXPECT_LT(busiest, 150'000'000) << "the UI thread was held " << busiest / 1000000 << " ms at once";
}

// A call's request holds the history its model is sent, which can be megabytes (a long answer
// is sent whole when it is its provider's newest). It is written on the work pool: while every
// thread of that pool is busy, the call has not written it, so no stream has been opened, and
// the UI thread went on; once the pool is free the answer arrives as usual.
TEST_F(ModelCallTest, TheRequestIsWrittenOnTheWorkPool) {
    backend.server().script(lb::kChatCompletionsPath,
                            {lb::streamedTextReply("openai/gpt-4o", "Short answer.")});
    ModelCall call = callFor("openai/gpt-4o");
    const std::string history(2 * 1024 * 1024, 'h');
    call.messages = nlohmann::ordered_json::array({{{"role", "user"}, {"content", "Earlier"}},
                                                   {{"role", "assistant"}, {"content", history}},
                                                   {{"role", "user"}, {"content", "Tell me something"}}});
    const int threads = solvane::workPool()->maxThreadCount();
    QSemaphore holding;
    QSemaphore release;
    for (int i = 0; i < threads; ++i) {
        solvane::startOnWorkPool(
            [&] {
                holding.release();
                release.acquire();
            },
            solvane::WorkOrder::Prompt);
    }
    ASSERT_TRUE(holding.tryAcquire(threads, 10000));
    const int openBefore = solvane::openStreamedAttempts();
    solvane::startGuarded("call", solvane::executeSingleModelCall(std::move(call)));
    const int openWhileHeld = solvane::openStreamedAttempts();
    release.release(threads);

    EXPECT_EQ(openWhileHeld, openBefore) << "the request was written on the UI thread";
    ASSERT_TRUE(waitForCalls());
    EXPECT_EQ(answerRow().value("status").toString(), "success");
    ASSERT_EQ(completions().size(), 1u);
    EXPECT_NE(completions().at(0).body.find(history), std::string::npos);
}

// An answer's tables are filed after it is shown: while the filing waits its turn, the window
// already shows the answer, done, with no table file; once filed, the window names the file.
// A window that a later send took over is left alone.
TEST_F(ModelCallTest, TheAnswerIsShownBeforeItsTablesAreFiled) {
    const QString answer = "Prices:\n\n| Item | Price |\n|---|---|\n| Tea | 3 |\n";
    for (const bool sentAgain : {false, true}) {
        SCOPED_TRACE(sentAgain ? "a later send took the window" : "the window still shows the answer");
        backend.server().script(lb::kChatCompletionsPath,
                                {lb::streamedTextReply("openai/gpt-4o", answer.toStdString())});
        ModelCall call = callFor("openai/gpt-4o", sentAgain ? 4601 : 4600);
        QSemaphore release;
        auto letGo = qScopeGuard([&release] {
            release.release();
            solvane::waitForBackgroundJobs();
        });
        solvane::startOnWorkPool([&release] { release.acquire(); }, solvane::WorkOrder::Background);
        solvane::startGuarded("call", solvane::executeSingleModelCall(std::move(call)));
        ASSERT_TRUE(QTest::qWaitFor([] { return field(0, "status") == "done"; }, 10000));
        EXPECT_TRUE(field(0, "message").endsWith(answer.trimmed())) << field(0, "message").toStdString();
        EXPECT_EQ(field(0, "docPath"), "");
        EXPECT_EQ(solvane::runningModelCalls(), 1) << "the call ends once its tables are filed";
        if (sentAgain) {
            ++sendSequence;
        }
        letGo.dismiss();
        release.release();
        ASSERT_TRUE(waitForCalls());
        if (sentAgain) {
            EXPECT_EQ(field(0, "docPath"), "");
        } else {
            EXPECT_TRUE(QFileInfo(field(0, "docPath")).isFile()) << field(0, "docPath").toStdString();
            EXPECT_TRUE(field(0, "docPath").endsWith(field(0, "docName")));
        }
        EXPECT_EQ(answerRow().value("status").toString(), "success");
    }
}

TEST_F(ModelCallTest, TimeoutsAndTheAbandonRule) {
    struct Case {
        const char* name;
        lb::ScriptedReply reply;
        QString messageEnd;
    };
    std::vector<lb::StreamEvent> events(3);
    events[0].content = "one ";
    events[1].content = "two ";
    events[2].content = "three";
    const std::string sse = lb::sseStream("openai/gpt-4o", events);
    // A gap longer than the time-out between two lines.
    std::vector<lb::Chunk> stalled = {{sse.substr(0, 200)},
                                      {sse.substr(200), std::chrono::milliseconds(1500)}};
    // Comment lines every 20 ms, for longer than the (scaled) ten minutes.
    std::vector<lb::Chunk> chatty = {{"data: {\"choices\":[{\"delta\":{\"content\":\"gathered\"}}]}\n\n"}};
    for (int i = 0; i < 60; ++i) {
        chatty.push_back({": OPENROUTER PROCESSING\n\n", std::chrono::milliseconds(20)});
    }
    std::vector<Case> cases;
    cases.push_back({"head time-out", lb::ScriptedReply::stall(), "Error: Connection timeout"});
    cases.push_back({"line time-out", lb::ScriptedReply::chunked(200, stalled), "Error: Connection timeout"});
    cases.push_back({"abandoned", lb::ScriptedReply::chunked(200, chatty),
                     "Error: No answer after 10 minutes - stream abandoned"});
    auto t = timings;
    t.textTimeout = std::chrono::milliseconds(300);
    t.msPerSecond = 1; // "600 seconds" pass after 601 ms
    solvane::setEngineTimings(t);
    qint64 chatId = 3000;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.server().clearRequests();
        backend.server().script(lb::kChatCompletionsPath, {c.reply});
        run(callFor("openai/gpt-4o", ++chatId));
        EXPECT_EQ(completions().size(), 1u); // a time-out is never retried
        EXPECT_TRUE(field(0, "message").endsWith(c.messageEnd)) << field(0, "message").toStdString();
        EXPECT_FALSE(field(0, "message").contains("gathered"));
        EXPECT_EQ(answerRow().value("status").toString(), "error");
    }
}

TEST_F(ModelCallTest, ImageAndAudioAnswers) {
    // Image model, default backend: one JSON answer with a PNG data URL.
    run(callFor("openai/gpt-5-image-mini", 4001));
    ASSERT_EQ(completions().size(), 1u);
    EXPECT_EQ(completions()[0].header("Accept"), "");
    EXPECT_EQ(field(0, "responseType"), "image");
    const QString image = field(0, "mediaUrl");
    EXPECT_TRUE(QFileInfo(image).isFile()) << image.toStdString();
    EXPECT_TRUE(image.startsWith(documents.path()));
    EXPECT_EQ(windows()[0]["exchangeMedia"].toStringList().value(0), image);
    EXPECT_EQ(answerRow().value("media_url").toString(), image);
    EXPECT_EQ(answerRow().value("response_type").toString(), "image");

    // An image URL that is not a data URL: no file, a text answer.
    nlohmann::ordered_json body = {
        {"provider", "OpenAI"},
        {"choices",
         {{{"message",
            {{"content", "Look here"},
             {"images", {{{"image_url", {{"url", "https://example.com/a.png"}}}}}}}}}}}};
    backend.server().script(lb::kChatCompletionsPath, {lb::ScriptedReply::json(200, body)});
    run(callFor("openai/gpt-5-image-mini", 4002));
    EXPECT_EQ(field(0, "responseType"), "text");
    EXPECT_EQ(field(0, "mediaUrl"), "");
    EXPECT_TRUE(field(0, "message").endsWith("Look here"));

    // Audio model: pcm16 deltas and a transcript, no text.
    backend.server().clearScripts();
    run(callFor("openai/gpt-4o-audio-preview", 4003));
    EXPECT_EQ(field(0, "responseType"), "audio");
    EXPECT_TRUE(QFileInfo(field(0, "audioUrl")).isFile());
    EXPECT_TRUE(field(0, "message").endsWith("Spoken answer: Tell me something"))
        << field(0, "message").toStdString();
}

// A redirect to another origin would carry the key and the prompt there (and, on the image
// route, store that origin's answer as a success): it is an error with its status instead.
TEST_F(ModelCallTest, RedirectsAreNotFollowedOnEitherRoute) {
    const nlohmann::ordered_json foreign = {
        {"choices", {{{"message", {{"content", "answer from elsewhere"}}}}}},
        {"usage", {{"cost", 0.5}, {"prompt_tokens", 10}, {"completion_tokens", 10}}}};
    solvane::testing::RedirectServers servers(foreign.dump());
    ASSERT_TRUE(servers.start());
    qputenv("SOLVANE_OPENROUTER_BASE", QByteArray::fromStdString(servers.baseUrl()));
    qint64 chatId = 5500;
    for (const char* model : {"openai/gpt-4o", "openai/gpt-5-image-mini"}) {
        for (int status : solvane::testing::RedirectServers::kStatuses) {
            SCOPED_TRACE(std::string(model) + " " + std::to_string(status));
            servers.setStatus(status);
            servers.redirector.clearRequests();
            run(callFor(model, ++chatId));
            EXPECT_EQ(servers.redirector.requests().size(), 1u); // not retried either
            EXPECT_EQ(servers.followed(), 0u);
            const QString end = QStringLiteral("Error: HTTP ") + QString::number(status);
            EXPECT_TRUE(field(0, "message").endsWith(end)) << field(0, "message").toStdString();
            EXPECT_EQ(answerRow().value("status").toString(), "error");
            EXPECT_EQ(answerRow().value("response_type").toString(), "error");
        }
    }
    EXPECT_EQ(usageRows(), 0);
}

// Reads every request whole and closes the connection without answering; counts the POSTs.
class ClosingServer {
public:
    ClosingServer() {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
                    if (headEnd < 0) {
                        return;
                    }
                    const QByteArray head = buffer->left(headEnd).toLower();
                    const qsizetype at = head.indexOf("content-length:");
                    const qsizetype length =
                        at < 0 ? 0
                               : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                    if (buffer->size() - headEnd - 4 < length) {
                        return;
                    }
                    if (buffer->startsWith("POST ")) {
                        ++posts;
                    }
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QByteArray baseUrl() const { return "http://127.0.0.1:" + QByteArray::number(m_server.serverPort()); }
    int posts = 0;

private:
    QTcpServer m_server;
};

// When the connection closes before the answer's head, the network layer would send the
// completion again on a new connection, and a completion sent twice may be billed twice.
TEST_F(ModelCallTest, OneAttemptIsOnePostWhenTheConnectionClosesBeforeTheAnswer) {
    ClosingServer server;
    qputenv("SOLVANE_OPENROUTER_BASE", server.baseUrl());
    qint64 chatId = 5600;
    for (const char* model : {"openai/gpt-4o", "openai/gpt-5-image-mini"}) {
        SCOPED_TRACE(model);
        server.posts = 0;
        run(callFor(model, ++chatId));
        EXPECT_EQ(server.posts, 1);
        EXPECT_TRUE(field(0, "message").endsWith("Error: Connection closed"))
            << field(0, "message").toStdString();
        EXPECT_EQ(answerRow().value("status").toString(), "error");
    }
}

// The task's result, or the text of what it threw. (QCoro::waitFor waits for ever on a task
// that throws.)
template <typename T> std::pair<std::optional<T>, QString> settle(QCoro::Task<T> task) {
    auto caught = [](QCoro::Task<T> inner) -> QCoro::Task<std::pair<std::optional<T>, QString>> {
        std::pair<std::optional<T>, QString> outcome;
        try {
            T value = co_await std::move(inner);
            outcome.first = std::move(value);
        } catch (const std::exception& e) {
            outcome.second = QString::fromUtf8(e.what());
        }
        co_return outcome;
    };
    return QCoro::waitFor(caught(std::move(task)));
}

// What one streamed attempt gave: the answer's text, or the failure it ended with.
struct AttemptOutcome {
    QString text;
    std::optional<QString> error;
    QString failure;
};

AttemptOutcome streamOnce() {
    auto [result, failure] = settle(solvane::streamCompletion(kKey, "{\"model\":\"openai/gpt-4o\"}",
                                                              solvane::engineTimings().textTimeout));
    return result ? AttemptOutcome{result->text, result->error, failure} : AttemptOutcome{{}, {}, failure};
}

// `events` deltas of text (with characters of two, three and four bytes) and the text they make.
std::pair<std::vector<lb::StreamEvent>, QString> answerEvents(int count, bool finish) {
    std::vector<lb::StreamEvent> events(static_cast<size_t>(count));
    std::string text;
    for (int i = 0; i < count; ++i) {
        events[size_t(i)].content = "w\u00e9rd\u20ac" + std::to_string(i) + "\U0001F600 ";
        text += events[size_t(i)].content;
    }
    events.front().provider = "Closer";
    events.back().finish = finish;
    return {events, QString::fromStdString(text)};
}

// An answer whose body has neither a length nor chunked coding ends where the server closes
// the connection; Qt often reports that close as a failure after the whole body arrived. Read on
// the streaming thread (below normal priority) as every answer is, each attempt must be one POST
// and give the whole answer: answers of several sizes, with "[DONE]", with only a finish_reason,
// with neither, cut into pieces at many places. The image route's one JSON answer likewise.
TEST_F(ModelCallTest, AnswersThatEndWithTheConnectionAreWholeAndPostedOnce) {
    struct Case {
        std::string name;
        std::vector<lb::Chunk> pieces;
        QString text;
        int attempts;
    };
    std::vector<Case> cases;
    for (const int count : {1, 25, 2000}) {
        for (const char* end : {"[DONE]", "finish_reason", "no end mark", "[DONE] without a line break"}) {
            const bool done = end[0] == '[';
            auto [events, text] = answerEvents(count, std::string(end) == "finish_reason");
            std::string sse = lb::sseStream("openai/gpt-4o", events, done);
            if (std::string(end) == "[DONE] without a line break") {
                sse.resize(sse.size() - 2);
            }
            const int attempts = count > 100 ? 3 : 8;
            const std::string name = std::to_string(count) + " events, " + end;
            cases.push_back({name + ", one piece", {{sse}}, text, attempts});
            cases.push_back({name + ", pieces of 4096 bytes", lb::piecesOf(sse, 4096), text, attempts});
            if (count <= 100) {
                cases.push_back({name + ", cut at odd places", lb::cutIntoChunks(sse), text, attempts});
            }
        }
    }
    int attempts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.server().script(lb::kChatCompletionsPath, {lb::ScriptedReply::untilClose(200, c.pieces)},
                                true);
        int whole = 0;
        AttemptOutcome firstMiss;
        for (int attempt = 0; attempt < c.attempts; ++attempt, ++attempts) {
            AttemptOutcome outcome = streamOnce();
            if (outcome.failure.isEmpty() && !outcome.error && outcome.text == c.text) {
                ++whole;
            } else if (whole == attempt) {
                firstMiss = outcome;
            }
        }
        EXPECT_EQ(whole, c.attempts) << "first failed attempt: " << firstMiss.failure.toStdString() << " "
                                     << firstMiss.error.value_or("no error").toStdString() << ", "
                                     << firstMiss.text.size() << " of " << c.text.size() << " characters";
    }
    EXPECT_GE(attempts, 200);
    EXPECT_EQ(completions().size(), size_t(attempts));

    // The image route: one JSON answer, read whole.
    backend.server().clearRequests();
    for (const size_t padding : {size_t(0), size_t(3000), size_t(200000)}) {
        const std::string words = "Here it is " + std::string(padding, '.');
        const nlohmann::ordered_json body = {
            {"provider", "OpenAI"},
            {"choices",
             {{{"message",
                {{"content", words}, {"images", {{{"image_url", {{"url", lb::pngDataUrl()}}}}}}}}}}}};
        const std::string json = body.dump();
        backend.server().script(
            lb::kChatCompletionsPath,
            {lb::ScriptedReply::untilClose(200, lb::piecesOf(json, 1500), "application/json")}, true);
        for (int attempt = 0; attempt < 6; ++attempt) {
            SCOPED_TRACE(std::to_string(padding) + " bytes of padding, attempt " + std::to_string(attempt));
            const auto [response, failure] =
                settle(solvane::postCompletion(kKey, "{}", std::chrono::seconds(10)));
            ASSERT_TRUE(response) << failure.toStdString();
            EXPECT_EQ(response->status, 200);
            EXPECT_EQ(response->body, QByteArray::fromStdString(json));
        }
    }
    EXPECT_EQ(completions().size(), 18u);

    // And whole calls on both routes: the window shows the answer.
    backend.server().clearScripts();
    auto [events, text] = answerEvents(40, false);
    backend.server().script(lb::kChatCompletionsPath,
                            {lb::ScriptedReply::untilClose(
                                200, lb::cutIntoChunks(lb::sseStream("openai/gpt-4o", events, false)))});
    run(callFor("openai/gpt-4o", 5700));
    EXPECT_TRUE(field(0, "message").endsWith(text.trimmed())) << field(0, "message").toStdString();
    EXPECT_EQ(answerRow().value("status").toString(), "success");
    backend.server().script(
        lb::kChatCompletionsPath,
        {lb::ScriptedReply::untilClose(
            200,
            {{R"({"choices":[{"message":{"content":"Drawn","images":[{"image_url":{"url":")" +
              lb::pngDataUrl() + R"("}}]}}]})"}},
            "application/json")});
    run(callFor("openai/gpt-5-image-mini", 5701));
    EXPECT_EQ(field(0, "responseType"), "image");
    EXPECT_EQ(answerRow().value("status").toString(), "success");
}

// A body that announced its length or came chunked and broke off before its end is cut short:
// the attempt fails ("Connection closed"), one POST, never retried. Only when the stream had
// carried its end (a finish_reason, "[DONE]") are the lines that came whole the answer.
TEST_F(ModelCallTest, StreamsCutShortFailUnlessTheyCarriedTheirEnd) {
    auto [unfinished, unfinishedText] = answerEvents(30, false);
    auto [finished, finishedText] = answerEvents(30, true);
    const std::string open = lb::sseStream("openai/gpt-4o", unfinished, false);
    const std::string whole = lb::sseStream("openai/gpt-4o", finished, false);
    const std::string lastEvent = "data: " + whole.substr(whole.rfind("data: ") + 6);
    struct Case {
        std::string name;
        lb::ScriptedReply reply;
        std::optional<QString> text; // none: the attempt fails
    };
    const auto chunkedCut = [](const std::string& bytes) {
        auto reply = lb::ScriptedReply::chunked(200, lb::cutIntoChunks(bytes));
        reply.dropAfterChunks = true;
        return reply;
    };
    const auto lengthCut = [](const std::string& bytes, size_t missing) {
        auto reply = lb::ScriptedReply::respond(200, bytes, "text/event-stream");
        reply.declaredLength = bytes.size() + missing;
        return reply;
    };
    std::vector<Case> cases;
    cases.push_back(
        {"chunked, broken off mid-answer", chunkedCut(open.substr(0, open.size() / 2)), std::nullopt});
    cases.push_back({"chunked, broken off after the last event of an answer without end mark",
                     chunkedCut(open), std::nullopt});
    cases.push_back(
        {"length, broken off mid-answer", lengthCut(open.substr(0, open.size() / 2), 100), std::nullopt});
    cases.push_back({"chunked, broken off inside the finishing event",
                     chunkedCut(whole.substr(0, whole.size() - 20)), std::nullopt});
    cases.push_back({"chunked, broken off after the finishing event", chunkedCut(whole), finishedText});
    cases.push_back({"length, broken off after the finishing event", lengthCut(whole, 40), finishedText});
    cases.push_back({"length, the finishing event's line break missing",
                     lengthCut(whole.substr(0, whole.size() - 2), 40), std::nullopt});
    ASSERT_NE(lastEvent.find("\"finish_reason\":\"stop\""), std::string::npos);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.server().clearRequests();
        backend.server().script(lb::kChatCompletionsPath, {c.reply}, true);
        for (int attempt = 0; attempt < 4; ++attempt) {
            const AttemptOutcome outcome = streamOnce();
            if (c.text) {
                EXPECT_EQ(outcome.failure.toStdString(), "");
                EXPECT_TRUE(outcome.text == *c.text)
                    << outcome.text.size() << " of " << c.text->size() << " characters";
            } else {
                EXPECT_EQ(outcome.failure.toStdString(), "Connection closed");
            }
        }
        EXPECT_EQ(completions().size(), 4u);
    }
    // In a call: the window shows the failure, and it is not retried.
    backend.server().clearRequests();
    backend.server().script(lb::kChatCompletionsPath, {chunkedCut(open)}, true);
    run(callFor("openai/gpt-4o", 5800));
    EXPECT_TRUE(field(0, "message").endsWith("Error: Connection closed"))
        << field(0, "message").toStdString();
    EXPECT_EQ(answerRow().value("status").toString(), "error");
    EXPECT_EQ(completions().size(), 1u);
}

TEST_F(ModelCallTest, SessionKeyGoesOnlyIntoTheAuthorizationHeader) {
    solvane::LogCapture log;
    backend.server().script(lb::kChatCompletionsPath, {lb::errorReply(401, "User not found.")});
    run(callFor("openai/gpt-4o", 5001));
    EXPECT_TRUE(field(0, "message").endsWith("Error: User not found."));
    // A dropped connection: a network failure, after one request (the body is never re-sent).
    backend.server().script(lb::kChatCompletionsPath, {lb::ScriptedReply::drop()}, true);
    run(callFor("openai/gpt-4o", 5002));
    ASSERT_EQ(completions().size(), 2u);
    for (const auto& request : completions()) {
        EXPECT_EQ(request.header("Authorization"), std::string("Bearer ") + kKey);
        EXPECT_EQ(request.header("X-Title"), "SOLVANE");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.header("Accept"), "text/event-stream");
        EXPECT_EQ(request.body.find(kKey), std::string::npos);
    }
    EXPECT_TRUE(field(0, "message").contains("Error: "));
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(kKey)) << line.toStdString();
    }
    for (const SqliteRow& row : rows("SELECT response_text FROM ai_responses")) {
        EXPECT_FALSE(row.value("response_text").toString().contains(kKey));
    }
}

// A fast stream hands over far more than one turn's piece at once; every line must still be
// read, in order, whichever way the bytes were cut, also when the reply ends before the reading
// has caught up.
TEST_F(ModelCallTest, BurstsLargerThanOnePieceAreReadWholeAndInOrder) {
    constexpr int kEvents = 3000;
    std::vector<lb::StreamEvent> events(kEvents);
    std::string expected;
    for (int i = 0; i < kEvents; ++i) {
        // Multi-byte characters, so that piece boundaries fall inside them.
        events[size_t(i)].content = "\u00e9\u20ac\U0001F600#" + std::to_string(i) + ";";
        expected += events[size_t(i)].content;
    }
    events.front().provider = "First";
    events.back().provider = "Last";
    events.back().usage = lb::completionUsage(3, kEvents, 0.5);
    const std::string lf = lb::sseStream("openai/gpt-4o", events);
    std::string crlf;
    for (char c : lb::sseStream("openai/gpt-4o", events, false)) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    ASSERT_GT(lf.size(), size_t(20 * solvane::kStreamPieceBytes));
    // An error event in the middle of a burst stops the reading there.
    std::string errorAt;
    const size_t half = lf.find("#1500;");
    errorAt = lf.substr(0, lf.find("\n\n", half) + 2) + "data: {\"error\":{\"message\":\"Cut off\"}}\n\n" +
              lf.substr(lf.find("\n\n", half) + 2);

    struct Case {
        const char* name;
        lb::ScriptedReply reply;
        std::string text;
        std::optional<QString> error;
        bool usage;
    };
    std::vector<Case> cases;
    cases.push_back({"one chunk, [DONE]", lb::ScriptedReply::chunked(200, {{lf}}), expected, {}, true});
    cases.push_back({"CRLF cut at odd places, no [DONE]",
                     lb::ScriptedReply::chunked(200, lb::cutIntoChunks(crlf)),
                     expected,
                     {},
                     true});
    cases.push_back(
        {"error event mid-burst", lb::ScriptedReply::chunked(200, {{errorAt}}),
         expected.substr(0, expected.find("#1501;") - std::string("\u00e9\u20ac\U0001F600").size()),
         QString("Cut off"), false});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.server().script(lb::kChatCompletionsPath, {c.reply});
        const auto [answer, failure] = settle(solvane::streamCompletion(
            kKey, "{\"model\":\"openai/gpt-4o\"}", solvane::engineTimings().textTimeout));
        ASSERT_TRUE(answer) << failure.toStdString();
        const solvane::StreamResult& result = *answer;
        const QString want = QString::fromStdString(c.text);
        const auto diverge = std::mismatch(want.begin(), want.end(), result.text.begin(), result.text.end());
        EXPECT_TRUE(result.text == want)
            << "got " << result.text.size() << " of " << want.size() << " characters, first difference at "
            << (diverge.first - want.begin());
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.provider, "First");
        EXPECT_EQ(result.usage != nullptr, c.usage);
    }
}

TEST_F(ModelCallTest, AnswerForAReplacedWindowListIsStoredButNotShown) {
    ModelCall call = callFor("openai/gpt-4o", 6001);
    FFAppState::instance().update([] { FFAppState::instance().workspaceWindows.clear(); });
    run(std::move(call));
    EXPECT_TRUE(windows().isEmpty());
    EXPECT_EQ(answerRow().value("status").toString(), "success");
}

} // namespace
