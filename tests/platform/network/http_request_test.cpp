// The HTTP client every request of the program goes through, with the transport linked in.
#include "network/http_request.h"

#include "redirect_servers.h"
#include "server.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;
namespace lb = solvane::local_backend;
namespace network = solvane::network;
using network::ReplyError;

namespace {

// Joins the server's base URL and the path as text, so the path must start with a slash, as every
// caller here passes.
QUrl urlOf(const lb::Server& server, const std::string& path) {
    return QUrl(QString::fromStdString(server.baseUrl() + path));
}

// Sends and waits for the end (with a deadline far beyond what any answer here needs).
std::unique_ptr<network::Reply> exchange(network::Client& client, network::Request request,
                                         const QByteArray& verb = "GET", const QByteArray& body = {}) {
    // send hands back a raw pointer; the unique_ptr takes it, so the reply is deleted when the
    // caller drops the returned pointer.
    std::unique_ptr<network::Reply> reply(network::send(client, std::move(request), verb, body));
    // finishWithin yields true only when its deadline had to abort the reply (see
    // FinishWithinAbortsAtTheDeadlineOnly), so false means the reply ended by itself. EXPECT
    // rather than ASSERT keeps the reply returned, so the caller's own checks still report.
    EXPECT_FALSE(QCoro::waitFor(network::finishWithin(reply.get(), 20s)));
    return reply;
}

// Each test gets a fresh server with two routes and request recording, plus one client. TearDown
// ends whatever the client still has running.
class HttpRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The "*" verb matches any method. The status comes from the path ("/status/404" answers
        // 404 with "body of 404"), so a test can check that status and body both survive.
        // std::stoi throws on a non-numeric code; only numbers are requested here.
        server.route("*", "/status/{code}", [](const lb::Request& request) {
            return lb::Response::text(std::stoi(request.params.at("code")),
                                      "body of " + request.params.at("code"));
        });
        // Answers with exactly the bytes received, so a test can compare the sent body with the
        // returned one and with what the server recorded.
        server.route("POST", "/echo", [](const lb::Request& request) {
            return lb::Response::text(200, request.body, "application/json");
        });
        // Must be on before start(); requestsTo() later counts and inspects what actually arrived.
        server.recordRequests();
        ASSERT_TRUE(server.start());
    }
    // Runs before the members are destroyed, so replies still stalled on the server end with a
    // transport error rather than outliving the test.
    void TearDown() override { network::endRequests(client); }

    // Declared before the client, so it is destroyed after it: the client never outlives the
    // server it talks to.
    lb::Server server;
    network::Client client;
};

// Only 200 counts as success; every 4xx and 5xx listed is an Http error, never a Transport one,
// and in each case status, header and body still come through intact.
TEST_F(HttpRequestTest, AnswersKeepTheirStatusBodyAndKindOfError) {
    struct Case {
        int status;
        ReplyError error;
    };
    for (const Case& c :
         {Case{200, ReplyError::None}, Case{400, ReplyError::Http}, Case{401, ReplyError::Http},
          Case{404, ReplyError::Http}, Case{409, ReplyError::Http}, Case{429, ReplyError::Http},
          Case{500, ReplyError::Http}, Case{503, ReplyError::Http}}) {
        // Labels any failure inside the loop with the status being checked.
        SCOPED_TRACE(c.status);
        auto reply = exchange(client, network::request(urlOf(server, "/status/" + std::to_string(c.status))));
        EXPECT_EQ(reply->status(), c.status);
        EXPECT_EQ(reply->error(), c.error);
        // The header is looked up by a lower-case name.
        EXPECT_EQ(reply->header("content-type"), "text/plain; charset=utf-8");
        EXPECT_EQ(reply->readAll(), QByteArray("body of ") + QByteArray::number(c.status));
        // errorName is empty exactly when there is no error, e.g. empty for 200 and non-empty for
        // 429.
        EXPECT_EQ(reply->errorName().isEmpty(), c.error == ReplyError::None);
        EXPECT_TRUE(reply->isFinished());
    }
}

TEST_F(HttpRequestTest, RequestsCarryTheirHeadersAndBody) {
    // Exercises header replacement, the request body and the framing the client adds.
    network::Request request = network::request(urlOf(server, "/echo"));
    request.setHeader("Content-Type", "application/json");
    request.setHeader("Authorization", "Bearer old");
    // The second set differs only in letter case and must replace the first, so the server sees a
    // single Authorization header.
    request.setHeader("authorization", "Bearer new"); // replaces, whatever the case
    auto reply = exchange(client, request, "POST", R"({"a":1})");
    EXPECT_EQ(reply->status(), 200);
    EXPECT_EQ(reply->readAll(), R"({"a":1})");
    const auto received = server.requestsTo("/echo");
    // Exactly one recorded request: the POST was neither duplicated nor retried.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].header("Authorization"), "Bearer new");
    EXPECT_EQ(received[0].header("Content-Type"), "application/json");
    // Content-Length is the byte count of {"a":1}: seven characters.
    EXPECT_EQ(received[0].header("Content-Length"), "7");
}

// Three ways a connection can fail: refused, dropped before any answer, and cut mid-body. Each
// must be a Transport error with a fixed cause name.
TEST_F(HttpRequestTest, FailedConnectionsAreTransportErrors) {
    // A server is started and stopped at once, only to get the address of a port that then refuses
    // connections.
    lb::Server closed;
    ASSERT_TRUE(closed.start());
    const QUrl refused = urlOf(closed, "/x");
    closed.stop();
    // The true flag keeps the drop for every request to the path, not only the first.
    server.script("/dropped", {lb::ScriptedReply::drop()}, true);
    // A chunked 200 sends one chunk and then drops the connection without the closing chunk, so
    // the head arrives but the body is cut.
    server.script("/cut", {[] {
                      auto reply = lb::ScriptedReply::chunked(200, {{"data: 1\n\n", 0ms}});
                      reply.dropAfterChunks = true;
                      return reply;
                  }()});
    struct Case {
        const char* name;
        QUrl url;
        int status;
        const char* errorName;
    };
    // Status is 0 when the connection failed before any head arrived, and 200 when the head
    // arrived before the cut.
    for (const Case& c : {Case{"refused", refused, 0, "ConnectionRefusedError"},
                          Case{"dropped", urlOf(server, "/dropped"), 0, "RemoteHostClosedError"},
                          Case{"cut mid-body", urlOf(server, "/cut"), 200, "RemoteHostClosedError"}}) {
        SCOPED_TRACE(c.name);
        auto reply = exchange(client, network::request(c.url));
        EXPECT_EQ(reply->error(), ReplyError::Transport);
        EXPECT_EQ(reply->status(), c.status);
        EXPECT_FALSE(reply->errorText().isEmpty());
        EXPECT_EQ(reply->errorName(), c.errorName);
        // The cause name is a fixed identifier; it must not carry the peer address.
        EXPECT_FALSE(reply->errorName().contains(QStringLiteral("127.0.0.1")));
    }
}

// For every redirect status the servers offer, and for both GET and POST, the reply carries the
// redirect status itself and the target is never contacted.
TEST(HttpRequestRedirectTest, RedirectsComeBackUnfollowed) {
    solvane::testing::RedirectServers servers;
    ASSERT_TRUE(servers.start());
    network::Client client;
    // setStatus changes the redirect status answered for /call on the next request.
    for (const int status : solvane::testing::RedirectServers::kStatuses) {
        for (const char* verb : {"GET", "POST"}) {
            SCOPED_TRACE(std::to_string(status) + " " + verb);
            servers.setStatus(status);
            network::Request request =
                network::request(QUrl(QString::fromStdString(servers.baseUrl() + "/call")));
            // A credential is attached, so any followed redirect would carry it to the other
            // address; followed() staying 0 shows none did.
            request.setHeader("Authorization", "Bearer secret");
            auto reply =
                exchange(client, request, verb, qstrcmp(verb, "POST") == 0 ? QByteArray("{}") : QByteArray());
            EXPECT_EQ(reply->status(), status);
            // redirectStatus reports the same status for a redirect reply.
            EXPECT_EQ(network::redirectStatus(*reply), status);
            EXPECT_EQ(servers.followed(), 0u);
        }
    }
    // The text shown for a refused redirect embeds its status.
    EXPECT_EQ(network::redirectRefusedText(307), "Redirect (HTTP 307) not followed");
}

TEST_F(HttpRequestTest, BodyIsSentAtMostOnce) {
    // The first attempt is read and dropped unanswered; a second copy would be answered 200.
    server.script("/echo", {lb::ScriptedReply::drop()});
    // The first POST is dropped by the server. A second copy would be answered 200, so a transport
    // error here proves the body was not re-sent.
    auto reply = exchange(client, network::request(urlOf(server, "/echo")), "POST", "charge once");
    // One recorded request: the body reached the server exactly once.
    EXPECT_EQ(server.requestsTo("/echo").size(), 1u);
    EXPECT_EQ(reply->error(), ReplyError::Transport);
    EXPECT_EQ(reply->errorText(), "Connection closed");
    // The cause name is the refused re-send, while the text stays the generic "Connection closed".
    EXPECT_EQ(reply->errorName(), "ContentReSendError");
}

// Runs `work` on a thread of its own at the streaming thread's nice value (5), with its own event
// loop; Qt's HTTP threads made from it inherit that priority.
void onLowPriorityThread(const std::function<void()>& work) {
    // The context object is moved to the new thread, so the lambda queued on it runs there and not
    // on the caller's thread.
    QThread thread;
    QObject context;
    context.moveToThread(&thread);
    thread.start();
    // BlockingQueuedConnection makes the caller wait until work() returns. That keeps the
    // by-reference captures valid, but the call must come from another thread or it would
    // deadlock.
    QMetaObject::invokeMethod(
        &context,
        [&] {
#ifdef Q_OS_LINUX
            // On Linux, PRIO_PROCESS with a thread id lowers only this thread. On other platforms
            // the work runs at normal priority.
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
#endif
            work();
        },
        Qt::BlockingQueuedConnection);
    // The event loop is stopped and joined before the QThread is destroyed on return.
    thread.quit();
    thread.wait();
}

// A deterministic body of `size` bytes: lines of varying length, so no two pieces look alike.
std::string bodyOf(size_t size) {
    // Each line is "data: line N", then N % 37 dots, then a newline. Lines are appended until size
    // is reached, then the text is cut to exactly size.
    std::string body;
    for (int line = 0; body.size() < size; ++line) {
        body += "data: line " + std::to_string(line) + std::string(size_t(line % 37), '.') + "\n";
    }
    body.resize(size);
    return body;
}

// A body with neither a Content-Length nor chunked coding ends where the server closes the
// connection: that close is the body's end, never a failure, whatever moment it reaches Qt at.
// With a body that is sent once, Qt reports such a close as a refused re-send or a closed
// connection in many attempts (more often from a thread below normal priority), after the
// whole body arrived. Every attempt here must give the whole body, its status, and one POST.
// A body that announced its length or came chunked and was cut short stays a failure.
TEST_F(HttpRequestTest, BodyThatEndsWithTheConnectionIsWholeAndPostedOnce) {
    struct Case {
        std::string name;
        int status;
        std::string body;
        size_t piece;
        int attempts;
    };
    std::vector<Case> cases;
    // Sizes from empty to 1 MiB, crossed with piece sizes. Piece sizes not below the body size are
    // skipped, except 0, so size 0 and size 1 keep one case each, the three larger sizes keep
    // three each, and the grid yields 11 cases.
    for (const size_t size : {size_t(0), size_t(1), size_t(4096), size_t(70000), size_t(1) << 20}) {
        for (const size_t piece : {size_t(0), size_t(1000), size_t(4095)}) {
            if (piece >= size && piece != 0) {
                continue;
            }
            // Only the 1 MiB body exceeds 100000 bytes and gets 3 attempts; every other size gets
            // 16.
            const int attempts = size > 100000 ? 3 : 16;
            cases.push_back({std::to_string(size) + " bytes in pieces of " + std::to_string(piece), 200,
                             bodyOf(size), piece, attempts});
        }
    }
    // An error status must still arrive whole and as an Http error when the close ends its body.
    cases.push_back({"an error status", 429, R"({"error":{"message":"slow down"}})", 0, 16});
    // A redirect with an empty body, given a Location below.
    cases.push_back({"a redirect", 307, "", 0, 4});

    struct Outcome {
        ReplyError error;
        int status;
        QByteArray body;
        QString errorText;
    };
    // One list of outcomes per case. It is filled on the worker thread and read only after
    // onLowPriorityThread has returned.
    std::vector<std::vector<Outcome>> outcomes(cases.size());
    // A running count across all attempts of all cases, written into each POST body so no two
    // requests carry the same bytes.
    int path = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // The body is sent with neither length nor chunking, split into pieces of c.piece bytes,
        // and ends when the server closes.
        auto reply = lb::ScriptedReply::untilClose(c.status, lb::piecesOf(c.body, c.piece));
        if (c.status == 307) {
            // A relative target; the test expects it is never followed.
            reply.headers.push_back({"Location", "/elsewhere"});
        }
        // Each case gets its own path, so per-case request counts stay separate, scripted for
        // every request to it.
        server.script("/close/" + std::to_string(i), {reply}, true);
    }
    onLowPriorityThread([&] {
        // Created on the worker thread and reused by every odd attempt across all cases.
        network::Client shared;
        for (size_t i = 0; i < cases.size(); ++i) {
            for (int attempt = 0; attempt < cases[i].attempts; ++attempt, ++path) {
                // Every other attempt on a pool of its own, as a streamed attempt has it; the rest
                // on one pool, as the program's other clients have it.
                network::Client fresh;
                // Even attempts use a client made for that attempt alone and destroyed with it;
                // odd attempts share one client.
                network::Client& pool = attempt % 2 == 0 ? fresh : shared;
                auto reply = exchange(pool, network::request(urlOf(server, "/close/" + std::to_string(i))),
                                      "POST", "{\"attempt\":" + QByteArray::number(path) + "}");
                // Status, body and error text are copied out before the reply is destroyed at the
                // end of the iteration.
                outcomes[i].push_back(
                    {reply->error(), reply->status(), reply->readAll(), reply->errorText()});
            }
        }
    });
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // The server saw exactly one request per attempt: no POST was re-sent after the close.
        EXPECT_EQ(server.requestsTo("/close/" + std::to_string(i)).size(), size_t(c.attempts));
        // 429 must be an Http error, while 200 and 307 must have none. A 307 is exempt from the
        // error check below and is judged by status and body.
        const ReplyError expected = c.status >= 400 ? ReplyError::Http : ReplyError::None;
        int whole = 0;
        // Describes only the first mismatch, so a failure message stays one line; the error kind
        // is printed as its number.
        std::string firstMiss;
        for (const Outcome& outcome : outcomes[i]) {
            // A redirect is told by its status, whatever error Qt gives it.
            if (outcome.status == c.status && (outcome.error == expected || c.status == 307) &&
                outcome.body == QByteArray::fromStdString(c.body)) {
                ++whole;
            } else if (firstMiss.empty()) {
                firstMiss = "status " + std::to_string(outcome.status) + ", " +
                            std::to_string(outcome.body.size()) + " of " + std::to_string(c.body.size()) +
                            " bytes, error " + std::to_string(int(outcome.error)) + " " +
                            outcome.errorText.toStdString();
            }
        }
        // Every attempt of the case must have arrived whole, e.g. all 16 for a 4096-byte body.
        EXPECT_EQ(whole, c.attempts) << "first failed attempt: " << firstMiss;
    }

    // Framed bodies cut short by the close: a truncation, as before.
    auto lengthCut = lb::ScriptedReply::respond(200, bodyOf(5000), "text/event-stream");
    // The head announces 9000 bytes, but only 5000 are sent before the close.
    lengthCut.declaredLength = 9000;
    auto chunkedCut = lb::ScriptedReply::chunked(200, lb::piecesOf(bodyOf(5000), 1000));
    // Five 1000-byte chunks are sent, then the connection drops without the terminating chunk.
    chunkedCut.dropAfterChunks = true;
    server.script("/cut/length", {lengthCut}, true);
    server.script("/cut/chunked", {chunkedCut}, true);
    for (const char* cut : {"/cut/length", "/cut/chunked"}) {
        SCOPED_TRACE(cut);
        std::vector<Outcome> cutOutcomes;
        onLowPriorityThread([&] {
            // Each of the 8 attempts uses a fresh client on the low-priority thread, where the
            // unframed close was hardest to read right.
            for (int attempt = 0; attempt < 8; ++attempt) {
                network::Client fresh;
                auto reply = exchange(fresh, network::request(urlOf(server, cut)), "POST", "{}");
                cutOutcomes.push_back(
                    {reply->error(), reply->status(), reply->readAll(), reply->errorText()});
            }
        });
        // Eight recorded requests: a cut framed body does not cause a re-send either.
        EXPECT_EQ(server.requestsTo(cut).size(), 8u);
        for (const Outcome& outcome : cutOutcomes) {
            EXPECT_EQ(outcome.error, ReplyError::Transport);
            EXPECT_EQ(outcome.errorText, "Connection closed");
            // Part of the body may have been kept, but never more than the 5000 bytes actually
            // sent.
            EXPECT_LE(outcome.body.size(), 5000);
        }
    }
}

TEST_F(HttpRequestTest, StreamReportsHeadThenDataThenTheEnd) {
    // Three chunks, the later ones after short delays, so the body reaches the client over time
    // rather than in one read.
    server.script("/stream",
                  {lb::ScriptedReply::chunked(200, {{"one ", 0ms}, {"two ", 30ms}, {"three", 30ms}})});
    std::unique_ptr<network::Reply> reply(
        network::send(client, network::request(urlOf(server, "/stream")), "GET"));
    QStringList order;
    QByteArray body;
    // Records the status as seen when the head arrives; it must already be 200 by then.
    QObject::connect(reply.get(), &network::Reply::head,
                     [&] { order << QStringLiteral("head %1").arg(reply->status()); });
    QObject::connect(reply.get(), &network::Reply::readyRead, [&] {
        order << QStringLiteral("data");
        // Only two bytes are taken per signal. Whatever remains stays buffered and is collected by
        // readAll after the finish.
        body += reply->read(2); // a piece at a time; the rest stays readable
    });
    QObject::connect(reply.get(), &network::Reply::finished, [&] { order << QStringLiteral("finished"); });
    ASSERT_FALSE(QCoro::waitFor(network::finishWithin(reply.get(), 20s)));
    body += reply->readAll();
    EXPECT_EQ(body, "one two three");
    // head, at least one data and finished make at least three entries.
    ASSERT_GE(order.size(), 3);
    // The head comes first and only once, the finish last and only once, with data somewhere
    // between.
    EXPECT_EQ(order.first(), "head 200");
    EXPECT_EQ(order.count(QStringLiteral("head 200")), 1);
    EXPECT_EQ(order.count(QStringLiteral("finished")), 1);
    EXPECT_EQ(order.last(), "finished");
    EXPECT_TRUE(order.contains(QStringLiteral("data")));
    // The response headers are kept, including the framing header of a chunked answer.
    EXPECT_EQ(reply->header("Transfer-Encoding"), "chunked");
}

TEST_F(HttpRequestTest, FinishWithinAbortsAtTheDeadlineOnly) {
    // The server never answers this path, so only the deadline can end the request.
    server.script("/slow", {lb::ScriptedReply::stall()});
    std::unique_ptr<network::Reply> stalled(
        network::send(client, network::request(urlOf(server, "/slow")), "GET"));
    // true means the deadline aborted the reply; it is then finished, with a Transport error.
    EXPECT_TRUE(QCoro::waitFor(network::finishWithin(stalled.get(), 50ms)));
    EXPECT_TRUE(stalled->isFinished());
    EXPECT_EQ(stalled->error(), ReplyError::Transport);

    std::unique_ptr<network::Reply> quick(
        network::send(client, network::request(urlOf(server, "/status/200")), "GET"));
    // A reply that finishes early yields false and is left untouched by the unused deadline.
    EXPECT_FALSE(QCoro::waitFor(network::finishWithin(quick.get(), 20s)));
    EXPECT_EQ(quick->status(), 200);
}

TEST_F(HttpRequestTest, EndRequestsResumesEveryWaiterInsideTheCall) {
    server.script("/slow", {lb::ScriptedReply::stall()}, true);
    int resumed = 0;
    // The coroutine captures nothing and counts through its parameters. Each task runs up to its
    // co_await when created and stays suspended there.
    auto wait = [](network::Reply* reply, int& count) -> QCoro::Task<void> {
        co_await network::finishWithin(reply, 1h);
        ++count;
    };
    // Two stalled requests with different verbs, both waited on with an hour-long deadline that
    // will not expire during the test.
    network::Reply* first = network::send(client, network::request(urlOf(server, "/slow")), "GET");
    network::Reply* second = network::send(client, network::request(urlOf(server, "/slow")), "POST", "x");
    auto waitingFirst = wait(first, resumed);
    auto waitingSecond = wait(second, resumed);
    EXPECT_EQ(resumed, 0);
    // Aborts both requests. Both waiters must resume within this call, so the count is 2 without
    // any event-loop turn.
    network::endRequests(client);
    EXPECT_EQ(resumed, 2); // no event-loop turn in between
    EXPECT_EQ(first->error(), ReplyError::Transport);
    EXPECT_EQ(second->error(), ReplyError::Transport);
}

TEST_F(HttpRequestTest, EndWithOwnerAbortsWhenTheOwnerGoesFirst) {
    server.script("/slow", {lb::ScriptedReply::stall()}, true);
    auto owner = std::make_unique<QObject>();
    std::unique_ptr<network::Reply> pending(
        network::send(client, network::request(urlOf(server, "/slow")), "GET"));
    // Ties the pending reply to the owner: destroying the owner aborts the reply.
    network::endWithOwner(*pending, *owner);
    // Created before the owner goes, so the finish caused by that destruction is counted.
    QSignalSpy pendingFinished(pending.get(), &network::Reply::finished);
    // The owner's destruction finishes the reply synchronously, exactly once, with a Transport
    // error.
    owner.reset();
    EXPECT_EQ(pendingFinished.count(), 1);
    EXPECT_EQ(pending->error(), ReplyError::Transport);

    // A reply that finished, or went, before its owner is left alone.
    auto laterOwner = std::make_unique<QObject>();
    // Already finished before being tied to its owner.
    auto done = exchange(client, network::request(urlOf(server, "/status/200")));
    network::endWithOwner(*done, *laterOwner);
    QSignalSpy doneFinished(done.get(), &network::Reply::finished);
    std::unique_ptr<network::Reply> gone(
        network::send(client, network::request(urlOf(server, "/slow")), "GET"));
    network::endWithOwner(*gone, *laterOwner);
    // Destroyed while still tied to laterOwner; destroying laterOwner afterwards must not reach
    // it.
    gone.reset();
    laterOwner.reset();
    // The finished reply is neither finished again nor given an error when its owner goes.
    EXPECT_EQ(doneFinished.count(), 0);
    EXPECT_EQ(done->error(), ReplyError::None);
}

// A transport factory that fails: it returns no session and fills error with the reason.
std::unique_ptr<network::transport::Session> missingTransport(QString& error) {
    error = QStringLiteral("Cannot load library app_network.so: cannot open shared object file");
    return nullptr;
}

TEST(HttpRequestTransportTest, MissingTransportFailsEveryRequestWithItsReason) {
    int opened = 0;
    // The factory lambda below captures nothing, so the count is reached through a static pointer
    // set just before.
    static int* openedCount = nullptr;
    openedCount = &opened;
    // The client is built with this failing factory in place of the real transport.
    network::Client client(nullptr, [](QString& error) {
        ++*openedCount;
        return missingTransport(error);
    });
    std::unique_ptr<network::Reply> first(
        network::send(client, network::request(QUrl("http://127.0.0.1:1/")), "GET"));
    QSignalSpy finished(first.get(), &network::Reply::finished);
    // Finished on a later turn, so a caller connecting after send() sees it.
    EXPECT_FALSE(first->isFinished());
    EXPECT_EQ(finished.count(), 0);
    // false: the reply ended on its own, with the failure, well before the deadline.
    EXPECT_FALSE(QCoro::waitFor(network::finishWithin(first.get(), 20s)));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(first->error(), ReplyError::Transport);
    EXPECT_EQ(first->status(), 0);
    // The text is the fixed prefix followed by the factory's own reason.
    EXPECT_EQ(first->errorText(),
              "network is not available: Cannot load library app_network.so: cannot open shared object file");
    EXPECT_EQ(first->errorName(), "TransportUnavailable");
    EXPECT_TRUE(first->readAll().isEmpty());

    // Aborted before its turn: it finishes then, once.
    std::unique_ptr<network::Reply> second(
        network::send(client, network::request(QUrl("http://127.0.0.1:1/")), "POST", "x"));
    QSignalSpy secondFinished(second.get(), &network::Reply::finished);
    // Ending the requests finishes the second reply at once, before the turn on which its failure
    // would have been reported.
    network::endRequests(client);
    EXPECT_EQ(secondFinished.count(), 1);
    // The pending turn runs now and must not finish the reply a second time.
    QCoreApplication::processEvents();
    EXPECT_EQ(secondFinished.count(), 1);
    // The factory ran once for the client, although two requests were sent.
    EXPECT_EQ(opened, 1); // tried once per client, not once per request
}

// A global because the factory is passed as a plain function; each test resets it before use.
int gSessionsOpened = 0;
std::unique_ptr<network::transport::Session> countedTransport(QString& error) {
    ++gSessionsOpened;
    // Counts the opening, then opens the real transport.
    return network::transport::openSession(error);
}

TEST_F(HttpRequestTest, HeldRequestsWaitUnsentUntilReleased) {
    // The destructor releases the global hold even if an ASSERT returns early, so a held state
    // never leaks into later tests.
    struct Release {
        ~Release() { network::releaseHeldRequests(); }
    } releaseAtEnd;
    gSessionsOpened = 0;
    network::Client counted(nullptr, &countedTransport);
    // A global hold: requests sent from now on wait unsent.
    network::holdRequests();
    std::unique_ptr<network::Reply> kept(
        network::send(counted, network::request(urlOf(server, "/echo")), "POST", "after the frame"));
    std::unique_ptr<network::Reply> dropped(
        network::send(counted, network::request(urlOf(server, "/status/200")), "GET"));
    // Even after an event-loop turn, a held request opens nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(gSessionsOpened, 0); // the transport is not even opened
    EXPECT_TRUE(kept->isHeld());
    EXPECT_FALSE(kept->isFinished());
    EXPECT_EQ(kept->error(), ReplyError::None);

    // Aborted while held (its owner went): it ends at once and is never sent.
    QSignalSpy droppedFinished(dropped.get(), &network::Reply::finished);
    // Aborting a held request finishes it synchronously as a cancellation, and it is never sent.
    dropped->abort();
    EXPECT_EQ(droppedFinished.count(), 1);
    EXPECT_EQ(dropped->error(), ReplyError::Transport);
    EXPECT_EQ(dropped->errorText(), "Operation canceled");
    EXPECT_EQ(dropped->errorName(), "OperationCanceledError");

    // Releasing opens the transport once and sends the request that was kept.
    network::releaseHeldRequests();
    EXPECT_FALSE(kept->isHeld());
    EXPECT_EQ(gSessionsOpened, 1);
    ASSERT_FALSE(QCoro::waitFor(network::finishWithin(kept.get(), 20s)));
    EXPECT_EQ(kept->readAll(), "after the frame");
    EXPECT_EQ(droppedFinished.count(), 1);
    // The aborted request never reached the server, even after the release.
    EXPECT_TRUE(server.requestsTo("/status/200").empty());

    // Released: new requests go at once.
    auto direct = exchange(counted, network::request(urlOf(server, "/status/200")));
    EXPECT_EQ(direct->status(), 200);
}

// Runs after the application object's post routine of newApplicationNetwork (routines run last
// added first, and this one is added before the first application client is made).
bool gApplicationReplyFinished = false;
// Called at application teardown. std::_Exit ends the process at once with status 1, so a reply
// still running then shows as a failed exit rather than a passing test.
void checkApplicationReplyEnded() {
    if (!gApplicationReplyFinished) {
        std::fprintf(stderr, "a request of an application client was still running at exit\n");
        std::_Exit(1);
    }
}

TEST(HttpRequestApplicationTest, ApplicationClientsEndTheirRequestsWhenTheApplicationGoes) {
    // Registered before the application client exists, which fixes the order stated above.
    qAddPostRoutine(checkApplicationReplyEnded);
    // Static, so the server outlives the test and keeps the request stalled until the application
    // goes.
    static lb::Server server; // still serving at exit
    server.script("/slow", {lb::ScriptedReply::stall()}, true);
    ASSERT_TRUE(server.start());
    // The client is parented to the application object, which is what lets it end with the
    // application.
    network::Client* client = network::newApplicationNetwork();
    EXPECT_EQ(client->parent(), QCoreApplication::instance());
    network::Reply* reply = network::send(*client, network::request(urlOf(server, "/slow")), "GET");
    // The flag is set only by the finish; the check happens at exit.
    QObject::connect(reply, &network::Reply::finished, [] { gApplicationReplyFinished = true; });
    // The test ends with the request still running on purpose; only the teardown can end it.
    EXPECT_FALSE(reply->isFinished());
}

} // namespace
