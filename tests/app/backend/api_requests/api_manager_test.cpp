/*
 * Exercises ApiManager's HTTP calls against a local backend, using the models catalogue call as
 * the subject. ApiManager is a process-wide singleton. The fixture therefore points
 * SOLVANE_OPENROUTER_BASE at the local server and records requests before each test, then restores
 * the environment and the timeout afterwards. The tests cover a successful listing, non-JSON and
 * JSON error replies, a timeout and a refused connection (both reported as status -1), the
 * cancellation of a call whose owner QObject is destroyed, query-string encoding, and redirects
 * that are reported but not followed.
 */
#include <memory>
#include <set>

#include <QElapsedTimer>
#include <QObject>
#include <QTest>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include "backend/api_requests/api_manager.h"
#include "local_backend.h"
#include "redirect_servers.h"

using namespace solvane;
using namespace solvane::local_backend;
using namespace std::chrono_literals;

namespace {

class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend.server().recordRequests();
        ASSERT_TRUE(backend.start());
        qputenv("SOLVANE_OPENROUTER_BASE", QByteArray::fromStdString(backend.baseUrl() + "/"));
    }
    void TearDown() override {
        qunsetenv("SOLVANE_OPENROUTER_BASE");
        // Tests lower or raise the timeout on the shared singleton, so it is put back to 30 s to
        // keep later tests unaffected.
        ApiManager::instance().setRequestTimeout(30s);
    }
    LocalBackend backend;
};

} // namespace

TEST_F(CatalogueTest, CatalogueOffersEverySlotDefaultAndMediaModels) {
    const auto response = QCoro::waitFor(GetOpenRouterModelsCall::call());
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_TRUE(response.succeeded());
    ASSERT_TRUE(response.jsonBody && (*response.jsonBody)["data"].is_array());
    std::set<std::string> ids;
    for (const auto& model : (*response.jsonBody)["data"]) {
        ids.insert(model["id"].get<std::string>());
        EXPECT_TRUE(model["name"].is_string());
    }
    for (const char* id :
         {"anthropic/claude-3.5-sonnet", "google/gemini-2.0-flash-001", "openai/gpt-4o", "x-ai/grok-2",
          "perplexity/sonar", "meta-llama/llama-3.3-70b-instruct", "deepseek/deepseek-chat",
          "qwen/qwen-2.5-72b-instruct", "moonshotai/kimi-k1.5", "mistralai/mistral-large-2411",
          "minimax/minimax-01", "xiaomi/mimo-v2.5-pro", "microsoft/phi-4", "z-ai/glm-4.5-air",
          "nvidia/llama-3.1-nemotron-70b-instruct", "cohere/command-r-plus"}) {
        // Each listed id must be present; extra models in the reply are allowed.
        EXPECT_TRUE(ids.count(id)) << id;
    }
    // At least one id containing "image" and one containing "audio" must exist; this is only a
    // substring check.
    EXPECT_TRUE(
        std::any_of(ids.begin(), ids.end(), [](auto& id) { return id.find("image") != std::string::npos; }));
    EXPECT_TRUE(
        std::any_of(ids.begin(), ids.end(), [](auto& id) { return id.find("audio") != std::string::npos; }));

    const auto seen = backend.server().requestsTo("/api/v1/models");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    // Exactly one GET reached the server, and it carried no Authorization header.
    EXPECT_EQ(seen[0].header("Authorization"), "");
}

TEST_F(CatalogueTest, FailuresGiveStatusWithoutBodyOrMinusOne) {
    // Scripted replies are served in order: the first call gets the 502 HTML reply and the second
    // gets the 429 JSON reply.
    backend.server().script("/api/v1/models",
                            {ScriptedReply::respond(502, "<html>Bad gateway</html>", "text/html"),
                             ScriptedReply::json(429, {{"error", "slow down"}})});
    auto notJson = QCoro::waitFor(GetOpenRouterModelsCall::call());
    EXPECT_EQ(notJson.statusCode, 502);
    // A reply that is not JSON keeps its status but has no body.
    EXPECT_FALSE(notJson.jsonBody.has_value());
    auto jsonError = QCoro::waitFor(GetOpenRouterModelsCall::call());
    EXPECT_EQ(jsonError.statusCode, 429);
    EXPECT_FALSE(jsonError.succeeded());
    // A JSON body is still parsed when the status is a failure.
    EXPECT_EQ(jsonError.jsonBody, ApiJson({{"error", "slow down"}}));

    // With a 150 ms limit, the stalled reply ends as status -1.
    ApiManager::instance().setRequestTimeout(150ms);
    backend.server().script("/api/v1/models", {ScriptedReply::stall()});
    auto stalled = QCoro::waitFor(GetOpenRouterModelsCall::call());
    EXPECT_EQ(stalled.statusCode, -1);
    EXPECT_FALSE(stalled.jsonBody.has_value());

    // Starting and then stopping a server yields an address where nothing listens, so the
    // connection is refused.
    Server closed;
    ASSERT_TRUE(closed.start());
    const auto dead = closed.baseUrl();
    closed.stop();
    qputenv("SOLVANE_OPENROUTER_BASE", QByteArray::fromStdString(dead));
    auto refused = QCoro::waitFor(GetOpenRouterModelsCall::call());
    EXPECT_EQ(refused.statusCode, -1);
    EXPECT_FALSE(refused.jsonBody.has_value());
    EXPECT_FALSE(refused.succeeded());
}

// A call made for an owner (a page) ends when the owner is destroyed: with the catalogue not
// answering, it fails (-1) at once instead of holding on until the request's time limit. While
// the owner is there the call is an ordinary one.
TEST_F(CatalogueTest, AnOwnersDestructionEndsItsCall) {
    ApiManager::instance().setRequestTimeout(60s);
    auto owner = std::make_unique<QObject>();
    EXPECT_EQ(QCoro::waitFor(GetOpenRouterModelsCall::call(owner.get())).statusCode, 200);

    backend.server().script("/api/v1/models", {ScriptedReply::stall()});
    QCoro::Task<ApiCallResponse> call = GetOpenRouterModelsCall::call(owner.get());
    // Waits until the server has seen the second request, so that destroying the owner hits a call
    // already in flight.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return backend.server().requestsTo("/api/v1/models").size() == 2; }, 5000));
    QElapsedTimer clock;
    clock.start();
    owner.reset();
    const ApiCallResponse ended = QCoro::waitFor(std::move(call));
    EXPECT_LT(clock.elapsed(), 10000) << "the call waited for its time limit";
    EXPECT_EQ(ended.statusCode, -1);
    EXPECT_FALSE(ended.jsonBody.has_value());
}

TEST(ApiManagerQuery, NoneDroppedAndComponentsPercentEncoded) {
    // Expected result: the null value is dropped, and the remaining keys keep their given order
    // (q, n, é). Spaces become %20, "&" and "/" are encoded, and non-ASCII text is percent-encoded
    // as UTF-8 bytes (é is C3 A9).
    const ApiMap params = {{"q", "a b&c"}, {"skip", nullptr}, {"n", 3}, {"é", "ü/"}};
    EXPECT_EQ(ApiManager::asQueryParams(params), "q=a%20b%26c&n=3&%C3%A9=%C3%BC%2F");
}

// The catalogue is public, but no request of the program follows a redirect: it is an
// unsuccessful answer with the redirect's status and no body.
TEST_F(CatalogueTest, RedirectsAreUnsuccessfulAnswersAndNotFollowed) {
    solvane::testing::RedirectServers servers(R"({"data":[{"id":"elsewhere/model"}]})");
    ASSERT_TRUE(servers.start());
    qputenv("SOLVANE_OPENROUTER_BASE", QByteArray::fromStdString(servers.baseUrl()));
    // Each redirect status in the helper's list must come back as its own status, unsuccessful and
    // without a body.
    for (int status : solvane::testing::RedirectServers::kStatuses) {
        SCOPED_TRACE(status);
        servers.setStatus(status);
        const auto response = QCoro::waitFor(GetOpenRouterModelsCall::call());
        EXPECT_EQ(response.statusCode, status);
        EXPECT_FALSE(response.succeeded());
        EXPECT_FALSE(response.jsonBody.has_value());
    }
    EXPECT_EQ(servers.followed(), 0u);
}
