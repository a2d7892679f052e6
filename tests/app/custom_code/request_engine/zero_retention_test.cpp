/*
 * Checks that loadHonestZdrModelIds() fills FFAppState's zdrModelIds from the getZdrModels cloud
 * function served by an in-process LocalBackend. SetUp points the functions client at the backend
 * through the emulator host variable, pins the project id to the one the backend serves, and
 * supplies an ID token the backend issued for a seeded account. TearDown clears each of these
 * hooks and the platform instance, so later tests inherit none of them. setIds() sets the ids the
 * backend will return.
 */
#include "app_state.h"
#include "custom_code/actions/model_slots.h"
#include "flutter_flow/solvane_log.h"
#include "local_backend.h"
#include "solvane_windows/windows_firebase_functions.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace solvane;
using namespace solvane::local_backend;

namespace {

class ZeroRetentionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(backend.start());
        qputenv("SOLVANE_FUNCTIONS_EMULATOR_HOST", QByteArray::fromStdString(backend.hostPort()));
        registerWindowsFunctions();
        WindowsFirebaseFunctions::setProjectIdResolver(
            [](const std::optional<QString>&) { return QString("demo-p"); });
        std::string token;
        {
            // The backend's state is guarded by its own mutex, so the project, account and token
            // are all written under one lock.
            std::lock_guard lock(backend.state().mutex);
            backend.state().projectId = "demo-p"; // the backend serves the project the client calls
            Account account;
            account.uid = "u1";
            account.email = "ann@acme.io";
            backend.state().accounts["u1"] = account;
            token = backend.state().issueIdToken("u1");
        }
        const QString current = QString::fromStdString(token);
        // The provider ignores its argument and hands back the same token on every call.
        WindowsFirebaseFunctions::setIdTokenProvider(
            [current](const std::optional<QString>&) -> QCoro::Task<std::optional<QString>> {
                co_return current;
            });
        // Starts each test from the default app state, so zdrModelIds holds nothing left over from
        // an earlier test.
        FFAppState::instance().resetToDefaultsForTests();
    }
    void TearDown() override {
        WindowsFirebaseFunctions::setIdTokenProvider({});
        WindowsFirebaseFunctions::setProjectIdResolver({});
        FirebaseFunctionsPlatform::setInstance(nullptr);
        qunsetenv("SOLVANE_FUNCTIONS_EMULATOR_HOST");
        backend.stop();
    }
    void setIds(std::vector<std::string> ids) {
        std::lock_guard lock(backend.state().mutex);
        backend.state().zdrModelIds = std::move(ids);
    }
    LocalBackend backend;
};

TEST_F(ZeroRetentionTest, IdsOfTheCloudServiceReplaceTheList) {
    // The empty id in the middle is dropped: the count returned is 2, and the two real ids keep
    // their order.
    setIds({"openai/gpt-4o", "", "anthropic/claude-3.5-sonnet"});
    EXPECT_EQ(QCoro::waitFor(solvane::loadHonestZdrModelIds()), 2);
    EXPECT_EQ(FFAppState::instance().zdrModelIds,
              QStringList({"openai/gpt-4o", "anthropic/claude-3.5-sonnet"}));
}

TEST_F(ZeroRetentionTest, AFailedCallLeavesAnEmptyListAndOneLogLine) {
    // A stale entry is planted so the test can show that a failed call empties the list instead of
    // keeping it.
    FFAppState::instance().zdrModelIds = {"stale/model"};
    // The path is project, region, then function name; "demo-p" is the id the resolver in SetUp
    // returns.
    backend.server().script(
        "/demo-p/us-central1/getZdrModels",
        {ScriptedReply::json(500, {{"error", {{"status", "INTERNAL"}, {"message", "boom"}}}})});
    solvane::LogCapture log;
    EXPECT_EQ(QCoro::waitFor(solvane::loadHonestZdrModelIds()), 0);
    EXPECT_TRUE(FFAppState::instance().zdrModelIds.isEmpty());
    ASSERT_EQ(log.lines().size(), 1);
    // Only the prefix is fixed; the text after it is left unchecked.
    EXPECT_TRUE(log.lines()[0].startsWith("SOLVANE zdr: getZdrModels failed, showing all red: "));
}

} // namespace
