/*
 * Tests the URL launcher plugin through its client, with the real browser opener swapped for a
 * recorder that logs each URL and returns browserOpens. SetUp sets the app messenger, registers
 * the plugin, and installs the hook; TearDown removes the hook and clears the messenger.
 */
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "fake_registrar.h"
#include "plugins/url_launcher/url_launcher_client.h"
#include "plugins/url_launcher/url_launcher_plugin.h"

#include <gtest/gtest.h>

using namespace solvane::engine;
using namespace solvane::plugins;

namespace {

using solvane::testing::FakeRegistrar;

class UrlLauncherPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        setAppMessenger(&messenger.app());
        RegisterUrlLauncherPlugin(&registrar);
        setUrlOpenerForTests([this](const QUrl& url) {
            opened.push_back(url.toString());
            return browserOpens;
        });
    }
    void TearDown() override {
        setUrlOpenerForTests({});
        setAppMessenger(nullptr);
    }
    InProcessMessenger messenger;
    // Declared after messenger so that messenger is constructed before its host side is bound
    // here.
    FakeRegistrar registrar{kUrlLauncherPluginName, messenger.host()};
    QStringList opened;
    bool browserOpens = true;
};

} // namespace

TEST_F(UrlLauncherPluginTest, OpensOnlyWebAddresses) {
    struct Case {
        const char* url;
        bool openedResult;
    };
    // Non-web schemes still get a Success reply whose result is false, not an error.
    const std::vector<Case> cases = {
        {"https://solvane.com/a?b=c", true}, {"http://127.0.0.1:8080/", true}, {"file:///etc/passwd", false},
        {"solvane://reset", false},          {"javascript:alert(1)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const MethodReply reply = QCoro::waitFor(UrlLauncherClient::launch(c.url));
        ASSERT_EQ(reply.kind, MethodReply::Kind::Success);
        EXPECT_EQ(reply.result, EncodableValue(c.openedResult));
    }
    // Only the two web addresses ever reached the opener; the rejected schemes were refused before
    // it was called.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("https://solvane.com/a?b=c"),
                                   QStringLiteral("http://127.0.0.1:8080/")}));

    // The opener's own failure comes back as a false result.
    browserOpens = false;
    EXPECT_EQ(QCoro::waitFor(UrlLauncherClient::launch("https://x.test/")).result, EncodableValue(false));
}

TEST_F(UrlLauncherPluginTest, BadArgumentsAndOtherMethods) {
    const MethodReply noUrl = QCoro::waitFor(UrlLauncherClient::invoke("launch", EncodableMap{}));
    EXPECT_EQ(noUrl.kind, MethodReply::Kind::Error);
    EXPECT_EQ(noUrl.code, "argument-error");
    const MethodReply notText = QCoro::waitFor(
        UrlLauncherClient::invoke("launch", EncodableMap{{EncodableValue("url"), EncodableValue(5)}}));
    EXPECT_EQ(notText.code, "argument-error");
    // The space makes the URL unparseable, which is reported as an argument error rather than a
    // false result.
    const MethodReply invalid = QCoro::waitFor(UrlLauncherClient::launch("http://exa mple.com"));
    EXPECT_EQ(invalid.code, "argument-error");
    EXPECT_EQ(QCoro::waitFor(UrlLauncherClient::invoke("canLaunch")).kind, MethodReply::Kind::NotImplemented);
    // None of the rejected or unknown calls reached the opener.
    EXPECT_TRUE(opened.isEmpty());
}
