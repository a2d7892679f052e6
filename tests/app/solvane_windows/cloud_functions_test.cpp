/*
 * Tests the Windows Cloud Functions client against a local backend whose server replays scripted
 * HTTP replies and records the requests it gets. Each call runs through `capture`/`settle`, which
 * turn a thrown exception into data so a blocking wait always returns. `runCall` then flattens a
 * call into an `Outcome` of success flag, data, error code and message for comparison. The fixture
 * points the client at the local backend through an environment variable and installs process-wide
 * project, token and deadline hooks. `TearDown` resets those hooks so each test starts from the
 * same state.
 */
#include <limits>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include "backend/custom_cloud_functions/backend_functions.h"
#include "backend/custom_cloud_functions/cloud_function_call_responses.h"
#include "local_backend.h"
#include "network/http_request.h"
#include "redirect_servers.h"
#include "solvane_windows/windows_firebase_functions.h"

// Lets GoogleTest print a mismatched `QString` as quoted text instead of raw bytes; it sits in
// Qt's namespace so argument-dependent lookup finds it.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace solvane;
using namespace solvane::local_backend;
using namespace std::chrono_literals;

namespace {

// QCoro::waitFor never returns when the task throws, so every awaited call goes through here.
template <typename T> struct Settled {
    // Set only when the task completed; exactly one of `value` and `error` is filled.
    std::optional<T> value;
    // Holds whatever the task threw, to be rethrown or inspected by the caller after the wait.
    std::exception_ptr error;
};

// Catching inside the coroutine turns a throw into an ordinary result, so the outer task always
// completes normally.
template <typename T> QCoro::Task<Settled<T>> capture(QCoro::Task<T> task) {
    Settled<T> settled;
    try {
        settled.value = co_await std::move(task);
    } catch (...) {
        settled.error = std::current_exception();
    }
    co_return settled;
}

// `std::optional<void>` cannot exist, so a void task reports completion as `true` in a
// `Settled<bool>`.
QCoro::Task<Settled<bool>> capture(QCoro::Task<void> task) {
    Settled<bool> settled;
    try {
        co_await std::move(task);
        settled.value = true;
    } catch (...) {
        settled.error = std::current_exception();
    }
    co_return settled;
}

// Blocks the calling thread until the wrapped call settles and returns its `Settled` record.
template <typename T> auto settle(QCoro::Task<T> task) {
    return QCoro::waitFor(capture(std::move(task)));
}

// The value of a call that must succeed.
template <typename T> auto valueOf(QCoro::Task<T> task) {
    auto settled = settle(std::move(task));
    if (settled.error) {
        // Rethrowing here makes an unexpected failure fail the test with the original exception
        // rather than a read of an empty optional.
        std::rethrow_exception(settled.error);
    }
    return *settled.value;
}

// The error code of a call that must fail with a Cloud Functions error.
template <typename T> QString errorCodeOf(QCoro::Task<T> task) {
    auto settled = settle(std::move(task));
    if (!settled.error) {
        // Marker strings keep a success or a foreign exception visible in the assertion message
        // instead of matching an empty code.
        return QStringLiteral("<no error>");
    }
    try {
        std::rethrow_exception(settled.error);
    } catch (const FirebaseFunctionsException& error) {
        return error.code();
    } catch (...) {
        return QStringLiteral("<other error>");
    }
}

// `ok` stays false and `data` stays null unless the call returned; `code` is filled only for a
// Cloud Functions error.
struct Outcome {
    bool ok = false;
    Json data;
    QString code;
    QString message;
};

// Calls the named function through the default instance's callable and sorts the settled result
// into the fields of `Outcome`.
Outcome runCall(const QString& name, Json data) {
    Outcome outcome;
    auto callable = FirebaseFunctions::instanceFor().httpsCallable(name);
    auto settled = settle(callable.call(std::move(data)));
    // `value` is present only on success; otherwise `error` holds the exception.
    if (settled.value) {
        outcome.data = settled.value->data;
        outcome.ok = true;
        return outcome;
    }
    try {
        std::rethrow_exception(settled.error);
    } catch (const FirebaseFunctionsException& error) {
        outcome.code = error.code();
        outcome.message = error.message();
    } catch (const std::exception& error) {
        // A plain `std::exception` leaves `code` empty and keeps only its text.
        outcome.message = QString::fromUtf8(error.what());
    }
    return outcome;
}

class CloudFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Recording is switched on before the server starts so every request, including the first,
        // can be read back with `requestsTo`.
        backend.server().recordRequests();
        ASSERT_TRUE(backend.start());
        qputenv("SOLVANE_FUNCTIONS_EMULATOR_HOST", QByteArray::fromStdString(backend.hostPort()));
        registerWindowsFunctions();
        // The resolver's project must equal `state.projectId` below, which makes every function
        // path `/demo-p/us-central1/<name>`.
        WindowsFirebaseFunctions::setProjectIdResolver(
            [](const std::optional<QString>&) { return QString("demo-p"); });
        // Sets a generous deadline; `DeadlineAndTransportFailures` shortens it and `TearDown`
        // restores it.
        WindowsFirebaseFunctions::setCallDeadline(60s);
        {
            // The backend state is shared with the server, so it is changed only under its mutex.
            std::lock_guard lock(backend.state().mutex);
            auto& state = backend.state();
            state.projectId = "demo-p"; // the backend serves the project the client calls
            Account account;
            account.uid = "u1";
            account.email = "ann@acme.io";
            account.emailVerified = true;
            state.accounts["u1"] = account;
            // The ID token is issued for the verified account `u1`; `signedIn` hands it to the
            // client.
            token = state.issueIdToken("u1");
        }
        signedIn(true);
    }
    void TearDown() override {
        // These hooks are static, so without the reset a later test, including the plain `TEST`
        // cases, would see this test's token, project or deadline.
        WindowsFirebaseFunctions::setIdTokenProvider({});
        WindowsFirebaseFunctions::setProjectIdResolver({});
        WindowsFirebaseFunctions::setCallDeadline(60s);
        FirebaseFunctionsPlatform::setInstance(nullptr);
        qunsetenv("SOLVANE_FUNCTIONS_EMULATOR_HOST");
    }
    // `false` removes the token provider, so calls go out without an `Authorization` header, as
    // `RequestCarriesDataTokenAndHeaders` checks.
    void signedIn(bool yes) {
        if (!yes) {
            WindowsFirebaseFunctions::setIdTokenProvider({});
            return;
        }
        // The token is copied into the lambda, so the provider does not refer back to the fixture
        // object.
        const QString current = QString::fromStdString(token);
        WindowsFirebaseFunctions::setIdTokenProvider(
            [current](const std::optional<QString>&) -> QCoro::Task<std::optional<QString>> {
                co_return current;
            });
    }

    LocalBackend backend;
    std::string token;
};

} // namespace

TEST_F(CloudFunctionsTest, ResponsesMapToResultsAndErrors) {
    // Builds a 5013-character page, well over the 1100-character bound checked below, to show
    // error messages are cut.
    const std::string longPage = "<html>" + std::string(5000, 'x') + "</html>";
    struct Case {
        const char* label;
        ScriptedReply reply;
        bool ok;
        Json data;
        QString code;
        QString message;
    };
    // Covers `result` winning over `data` (even when null), `error` winning over a 200 status, the
    // status string standing in for a missing message, and non-object or non-JSON bodies becoming
    // `internal` with an `HTTP <status>: <body>` message.
    const std::vector<Case> cases = {
        {"result", ScriptedReply::json(200, {{"result", {{"a", 1}}}, {"data", 2}}), true, {{"a", 1}}, {}, {}},
        {"data only", ScriptedReply::json(200, {{"data", {{"b", "x"}}}}), true, {{"b", "x"}}, {}, {}},
        {"null result wins",
         ScriptedReply::json(200, {{"result", nullptr}, {"data", 5}}),
         true,
         nullptr,
         {},
         {}},
        {"neither", ScriptedReply::json(200, Json::object()), true, nullptr, {}, {}},
        {"error object",
         ScriptedReply::json(403, {{"error", {{"status", "PERMISSION_DENIED"}, {"message", "Nope"}}}}), false,
         nullptr, "permission-denied", "Nope"},
        {"error object on 200",
         ScriptedReply::json(200, {{"error", {{"status", "FAILED_PRECONDITION"}}}, {"result", 1}}), false,
         nullptr, "failed-precondition", "FAILED_PRECONDITION"},
        {"empty error object", ScriptedReply::json(400, {{"error", Json::object()}}), false, nullptr,
         "internal", "INTERNAL"},
        {"html 500", ScriptedReply::respond(500, "<html>boom</html>", "text/html"), false, nullptr,
         "internal", "HTTP 500: <html>boom</html>"},
        {"non-object 200", ScriptedReply::respond(200, "[1,2]"), false, nullptr, "internal",
         "HTTP 200: [1,2]"},
        {"not json 200", ScriptedReply::respond(200, "ok", "text/plain"), false, nullptr, "internal",
         "HTTP 200: ok"},
        {"error not an object", ScriptedReply::json(502, {{"error", "bad"}}), false, nullptr, "internal",
         R"(HTTP 502: {"error":"bad"})"},
    };
    for (const auto& c : cases) {
        // Each case re-scripts the same path, so every call sees only that case's reply.
        backend.server().script("/demo-p/us-central1/probe", {c.reply});
        const auto outcome = runCall("probe", {{"x", 1}});
        EXPECT_EQ(outcome.ok, c.ok) << c.label;
        EXPECT_EQ(outcome.data, c.data) << c.label;
        EXPECT_EQ(outcome.code, c.code) << c.label;
        EXPECT_EQ(outcome.message, c.message) << c.label;
    }

    // A large page is not echoed whole.
    backend.server().script("/demo-p/us-central1/probe",
                            {ScriptedReply::respond(500, longPage, "text/html")});
    const auto cut = runCall("probe", nullptr);
    EXPECT_EQ(cut.code, "internal");
    EXPECT_TRUE(cut.message.startsWith("HTTP 500: <html>xxx"));
    // The message keeps its prefix and the start of the page but stays under 1100 characters.
    EXPECT_LT(cut.message.size(), 1100);
}

// A result nested deeper than the bounded reader takes is refused like a body that is not
// JSON, instead of running the decoder out of stack; moderate nesting still decodes.
TEST_F(CloudFunctionsTest, DeeplyNestedResultIsAnInternalError) {
    // Example: `nested(2)` gives `{"result":[[7]]}`.
    const auto nested = [](int depth) {
        return R"({"result":)" + std::string(depth, '[') + "7" + std::string(depth, ']') + "}";
    };
    // 30000 levels must be refused as `internal` with a shortened echo of the body, not decoded.
    backend.server().script("/demo-p/us-central1/probe", {ScriptedReply::respond(200, nested(30000))});
    const auto deep = runCall("probe", nullptr);
    EXPECT_FALSE(deep.ok);
    EXPECT_EQ(deep.code, "internal");
    EXPECT_TRUE(deep.message.startsWith(R"(HTTP 200: {"result":[[[)")) << deep.message.toStdString();
    EXPECT_LT(deep.message.size(), 1100);

    // 100 levels stays within the reader's limit, and the loop below walks down one single-element
    // array per level to reach 7.
    backend.server().script("/demo-p/us-central1/probe", {ScriptedReply::respond(200, nested(100))});
    const auto fine = runCall("probe", nullptr);
    ASSERT_TRUE(fine.ok) << fine.message.toStdString();
    Json inner = fine.data;
    for (int level = 0; level < 100; ++level) {
        ASSERT_TRUE(inner.is_array() && inner.size() == 1u) << level;
        inner = Json(inner[0]);
    }
    EXPECT_EQ(inner, 7);
}

TEST_F(CloudFunctionsTest, RequestCarriesDataTokenAndHeaders) {
    backend.server().script("/demo-p/us-central1/probe", {ScriptedReply::json(200, {{"result", 1}})}, true);
    ASSERT_TRUE(runCall("probe", {{"companyId", "c1"}}).ok);
    // The second call is made without a token, giving the request without `Authorization` checked
    // as `seen[1]`.
    signedIn(false);
    ASSERT_TRUE(runCall("probe", nullptr).ok);

    const auto seen = backend.server().requestsTo("/demo-p/us-central1/probe");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer " + token);
    EXPECT_EQ(Json::parse(seen[0].body), Json({{"data", {{"companyId", "c1"}}}}));
    EXPECT_EQ(seen[1].header("Authorization"), "");
    // Null data is still sent, wrapped as `{"data":null}`.
    EXPECT_EQ(seen[1].body, R"({"data":null})");
}

TEST_F(CloudFunctionsTest, DeadlineAndTransportFailures) {
    // With 150 ms, a stalled reply must end as `deadline-exceeded` naming the function.
    WindowsFirebaseFunctions::setCallDeadline(150ms);
    backend.server().script("/demo-p/us-central1/slow", {ScriptedReply::stall()});
    const auto slow = runCall("slow", Json::object());
    EXPECT_EQ(slow.code, "deadline-exceeded");
    EXPECT_EQ(slow.message, "Cloud Function slow timed out");

    // An answer that starts but never completes also runs into the deadline.
    backend.server().script(
        "/demo-p/us-central1/trickle",
        {ScriptedReply::chunked(200, {{"{\"result\":", 0ms}, {"1}", 5000ms}}, "application/json")});
    EXPECT_EQ(runCall("trickle", nullptr).code, "deadline-exceeded");

    // The deadline is raised so the dropped connection fails for its own reason, `unavailable`,
    // and not by timing out.
    WindowsFirebaseFunctions::setCallDeadline(5s);
    backend.server().script("/demo-p/us-central1/dropped", {ScriptedReply::drop()}, true);
    const auto dropped = runCall("dropped", nullptr);
    EXPECT_EQ(dropped.code, "unavailable");
    EXPECT_TRUE(dropped.message.startsWith("Network error calling function: "))
        << dropped.message.toStdString();

    // Starting and then stopping a server yields a port with no listener, so the call gets
    // "Connection refused".
    Server closed;
    ASSERT_TRUE(closed.start());
    const auto deadPort = closed.hostPort();
    closed.stop();
    qputenv("SOLVANE_FUNCTIONS_EMULATOR_HOST", QByteArray::fromStdString(deadPort));
    const auto refused = runCall("getMyCompanyVault", Json::object());
    EXPECT_EQ(refused.code, "unavailable");
    EXPECT_EQ(refused.message, "Network error calling function: Connection refused");
}

// The call carries the user's ID token and its data: a redirect is an error with its status,
// never a second request to the address it names.
TEST_F(CloudFunctionsTest, RedirectsAreErrorsAndNotFollowed) {
    solvane::testing::RedirectServers servers(R"({"result":{"apiKey":"from elsewhere"}})");
    ASSERT_TRUE(servers.start());
    qputenv("SOLVANE_FUNCTIONS_EMULATOR_HOST", QByteArray::fromStdString(servers.hostPort()));
    // One call per redirect status; `SCOPED_TRACE` names the status in any failure.
    for (int status : solvane::testing::RedirectServers::kStatuses) {
        SCOPED_TRACE(status);
        servers.setStatus(status);
        const auto outcome = runCall("getDecryptedSessionKey", Json::object());
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.code, "internal");
        EXPECT_TRUE(outcome.message.startsWith(QStringLiteral("HTTP %1: ").arg(status)))
            << outcome.message.toStdString();
    }
    // Exactly one request per status reaches the redirecting server, and none reaches the address
    // it points to.
    EXPECT_EQ(servers.redirector.requests().size(), std::size(solvane::testing::RedirectServers::kStatuses));
    EXPECT_EQ(servers.followed(), 0u);
}

// A connection closed before the answer's head: the network layer would send the same call
// again on a new connection (a second checkout, a second key). One call is one request.
TEST_F(CloudFunctionsTest, ACallIsSentOnceWhenTheConnectionClosesBeforeTheAnswer) {
    backend.server().script("/demo-p/us-central1/mintProvisionedKey", {ScriptedReply::drop()}, true);
    // The function name and credit amount stand for a call with side effects, where a resend would
    // repeat them.
    const auto outcome = runCall("mintProvisionedKey", Json{{"creditAmount", 5.0}});
    EXPECT_EQ(outcome.code, "unavailable");
    EXPECT_EQ(outcome.message, "Network error calling function: Connection closed");
    // The recorded request count shows that one call was sent once, not retried on a new
    // connection.
    EXPECT_EQ(backend.server().requestsTo("/demo-p/us-central1/mintProvisionedKey").size(), 1u);
}

TEST(CloudFunctionsDecode, UnwrapsSixtyFourBitWrappersExactly) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so an equal `int64` read proves it
    // was parsed as an integer.
    const Json big = {{"@type", "type.googleapis.com/google.protobuf.Int64Value"},
                      {"value", "9007199254740993"}};
    const Json input = {
        {"n", big},
        {"list", Json::array({big, 1, "t"})},
        {"neg", {{"@type", "x.Int64Value"}, {"value", "-42"}}},
        {"u",
         {{"@type", "type.googleapis.com/google.protobuf.UInt64Value"}, {"value", "18446744073709551615"}}},
        {"bad", {{"@type", "x.Int64Value"}, {"value", "12abc"}}},
        {"other", {{"@type", "x.StringValue"}, {"value", "7"}}},
    };
    // Only the `Int64Value` and `UInt64Value` wrappers are unwrapped: `@type` is matched on its
    // ending (`x.Int64Value` counts), and other wrappers pass through whole.
    const Json out = WindowsHttpsCallable::decode(input);
    EXPECT_EQ(out["n"].get<std::int64_t>(), 9007199254740993LL);
    EXPECT_TRUE(out["n"].is_number_integer());
    EXPECT_EQ(out["list"][0].get<std::int64_t>(), 9007199254740993LL);
    EXPECT_EQ(out["list"][2], "t");
    EXPECT_EQ(out["neg"].get<std::int64_t>(), -42);
    EXPECT_EQ(out["u"].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
    // A wrapper whose string is not a whole number stays that string instead of failing.
    EXPECT_EQ(out["bad"], "12abc");
    EXPECT_EQ(out["other"], Json({{"@type", "x.StringValue"}, {"value", "7"}}));
}

// A wrapper whose value is not an integer keeps that value, but decoded: wrappers inside it
// are unwrapped like everywhere else.
TEST(CloudFunctionsDecode, UnwrapsWrappersInsideAWrappersValue) {
    // Each outer wrapper's value is itself not an integer, so it is decoded recursively and the
    // inner wrappers collapse to numbers.
    const Json inner = {{"@type", "x.Int64Value"}, {"value", "9007199254740993"}};
    const Json input = {
        {"wrapped", {{"@type", "x.Int64Value"}, {"value", inner}}},
        {"list", {{"@type", "x.UInt64Value"}, {"value", Json::array({inner, "t"})}}},
        {"map", {{"@type", "x.Int64Value"}, {"value", {{"k", inner}}}}},
    };
    const Json out = WindowsHttpsCallable::decode(input);
    EXPECT_EQ(out["wrapped"], Json(9007199254740993LL));
    EXPECT_EQ(out["list"], Json::array({9007199254740993LL, "t"}));
    EXPECT_EQ(out["map"], Json({{"k", 9007199254740993LL}}));
}

TEST(CloudFunctionsAddress, RegionProjectDomainAndEmulatorForms) {
    // The variable is cleared first because a fixture test may have left it set, and again at the
    // end for the tests that follow.
    qunsetenv("SOLVANE_FUNCTIONS_EMULATOR_HOST");
    EXPECT_EQ(functionUrl("proj-1", "getZdrModels").toString(),
              "https://us-central1-proj-1.cloudfunctions.net/getZdrModels");
    qputenv("SOLVANE_FUNCTIONS_EMULATOR_HOST", "127.0.0.1:5001");
    EXPECT_EQ(functionUrl("proj-1", "getZdrModels").toString(),
              "http://127.0.0.1:5001/proj-1/us-central1/getZdrModels");
    qunsetenv("SOLVANE_FUNCTIONS_EMULATOR_HOST");
}

TEST_F(CloudFunctionsTest, TypedCallsAgainstTheLocalBackend) {
    namespace bf = solvane::backend_functions;
    // Reading leaves a missing user document missing (its first write creates it elsewhere).
    EXPECT_FALSE(valueOf(bf::getDecryptedSessionKey()).apiKey.has_value());
    {
        std::lock_guard lock(backend.state().mutex);
        // The earlier read must not have created the `users/u1` document.
        EXPECT_EQ(backend.state().documents.count("users/u1"), 0u);
    }
    // Starter credit once, then a key minted from it.
    auto first = valueOf(bf::claimStarterCredit());
    EXPECT_TRUE(first.granted);
    EXPECT_EQ(first.amount, 5.0);
    // A second claim is refused with reason `already_claimed` rather than granting 5.0 again.
    auto second = valueOf(bf::claimStarterCredit());
    EXPECT_FALSE(second.granted);
    EXPECT_EQ(second.reason, QString("already_claimed"));

    // The minted key becomes the session key returned by the next read.
    ASSERT_TRUE(valueOf(bf::mintProvisionedKey(5.0)));
    const auto key = valueOf(bf::getDecryptedSessionKey()).apiKey;
    ASSERT_TRUE(key.has_value());
    EXPECT_TRUE(key->startsWith("sk-or-v1-local-"));

    // A checkout link completes the payment when opened, once.
    const auto url = valueOf(bf::createCreditCheckoutSession(20.0));
    ASSERT_TRUE(url.has_value());
    network::Client browser;
    // Opening the link twice checks that the payment is applied once: the balance below is 25, the
    // 5 starter credit plus a single 20.
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<network::Reply> reply(network::send(browser, network::request(QUrl(*url)), "GET"));
        // The reply must finish within 30 seconds before its status is read.
        ASSERT_FALSE(QCoro::waitFor(network::finishWithin(reply.get(), 30s)));
        EXPECT_EQ(reply->status(), 200);
    }
    {
        std::lock_guard lock(backend.state().mutex);
        EXPECT_EQ(fs::getNumber(backend.state().documents["users/u1"], "balance"), 25.0);
    }

    // The e-mail domain of a company (kept under it) makes its administrator corp_admin; records
    // keep success and data.
    {
        std::lock_guard lock(backend.state().mutex);
        auto& company = backend.state().documents["companies/acme.io"];
        fs::set(company, "domain", fs::string("acme.io"));
        fs::set(company, "admin_uid", fs::string("u1"));
    }
    const auto resolved = valueOf(ResolveAccountTypeCloudFunctionCallResponse::call());
    EXPECT_TRUE(resolved.succeeded);
    EXPECT_EQ(resolved.data, Json({{"accountType", "corp_admin"}, {"companyId", "acme.io"}}));
    EXPECT_TRUE(resolved.errorCode.isEmpty());

    // Refusals arrive as Cloud Functions errors; the records turn them into "no success, no data".
    const auto vault = valueOf(GetMyCompanyVaultCloudFunctionCallResponse::call());
    EXPECT_FALSE(vault.succeeded);
    EXPECT_TRUE(vault.data.is_null());
    // Typed calls that are refused throw a Cloud Functions error, whose code `errorCodeOf` reads.
    EXPECT_EQ(errorCodeOf(bf::deleteMyAccount(false)), "failed-precondition");
    signedIn(false);
    // After signing out, the same client gets `unauthenticated`.
    EXPECT_EQ(errorCodeOf(bf::refreshMyBalance()), "unauthenticated");
}
