// The application's side of the updater against a scripted stand-in for the host plugin.

#include "custom_code/actions/init_auto_updater.h"
#include "engine/binary_messenger.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "flutter_flow/solvane_log.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <map>
#include <optional>

using namespace solvane;
using namespace solvane::engine;
using solvane::plugins::kAutoUpdaterChannel;
using solvane::plugins::kAutoUpdaterEventChannel;

namespace {

// Flattens a call into one comparable string: the method name, then for a map argument each entry
// as " key=value". Strings are written as they are, booleans as true or false, and integers in
// decimal. A value of any other type adds only "key=". For example, the interval call becomes
// "setScheduledCheckInterval interval=86400".
std::string describe(const MethodCall& call) {
    std::string text = call.method;
    if (const auto* map = call.arguments.getIf<EncodableMap>()) {
        for (const auto& [key, value] : *map) {
            text += " " + key.as<std::string>() + "=";
            if (const auto* s = value.getIf<std::string>()) {
                text += *s;
            } else if (const auto* b = value.getIf<bool>()) {
                text += *b ? "true" : "false";
            } else if (value.isInteger()) {
                text += std::to_string(value.longValue());
            }
        }
    }
    return text;
}

// Stands in for the host plugin: records the calls and answers them, or an error where scripted.
class FakeUpdaterHost {
public:
    // Registers a method handler and a stream handler on the host side of the messenger. Each
    // method call is recorded before it is answered. When the app subscribes, the listen callback
    // keeps the event sink so send() can push events later. Both handlers capture this, so the
    // fake must outlive any call made through them.
    void install(BinaryMessenger& host) {
        MethodChannel(host, kAutoUpdaterChannel)
            .setMethodCallHandler([this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
                calls.push_back(describe(call));
                // A method named in failing gets its scripted error code and a fixed message
                // instead of success; the failure tests expect that code and message inside the
                // app's log line.
                if (const auto it = failing.find(call.method); it != failing.end()) {
                    result->error(it->second, "refused by the test");
                    return;
                }
                result->success();
            });
        EventChannel(host, kAutoUpdaterEventChannel)
            .setStreamHandler(
                {[this](const EncodableValue&, std::shared_ptr<EventSink> s) -> std::optional<MethodError> {
                     // Subscribing is recorded as "listen", so the expected call lists show that
                     // it happens before setFeedURL.
                     calls.push_back("listen");
                     sink = std::move(s);
                     return std::nullopt;
                 },
                 {}});
    }
    // Pushes one updater event, a map of type and version, through the sink kept by install(). The
    // sink is only set after the app has listened, so call this only once set-up has subscribed.
    void send(const std::string& type) {
        sink->success(EncodableMap{{EncodableValue("type"), EncodableValue(type)},
                                   {EncodableValue("version"), EncodableValue("1.3.0+1")}});
    }

    std::vector<std::string> calls;
    // An empty map answers every call with success.
    std::map<std::string, std::string> failing; // method -> error code
    std::shared_ptr<EventSink> sink;
};

class InitAutoUpdaterTest : public ::testing::Test {
protected:
    // Resets the updater's module state and points it at this fixture's messenger. Process exit is
    // replaced by a recorder, so a quit-for-update event appends its code instead of ending the
    // test run. The site-base variable determines the feed address that appears in kSetUpCalls.
    void SetUp() override {
        qputenv("SOLVANE_SITE_BASE", "http://127.0.0.1:9/");
        resetAutoUpdaterForTests();
        setAppMessenger(&messenger.app());
        setProcessExitForTests([this](int code) { exits.push_back(code); });
    }
    // Undoes SetUp, so no exit hook, updater state or messenger pointer leaks into the next test.
    void TearDown() override {
        setProcessExitForTests({});
        resetAutoUpdaterForTests();
        setAppMessenger(nullptr);
        qunsetenv("SOLVANE_SITE_BASE");
    }

    InProcessMessenger messenger;
    FakeUpdaterHost host;
    std::vector<int> exits;
};

// The exact host calls of one complete set-up, in order: subscribe to events, then the feed URL
// (the site base plus the appcast path), then the check interval in seconds (24 × 60 × 60 =
// 86400).
const std::vector<std::string> kSetUpCalls = {"listen",
                                              "setFeedURL url=http://127.0.0.1:9/updates/appcast-windows.xml",
                                              "setScheduledCheckInterval interval=86400"};

} // namespace

TEST_F(InitAutoUpdaterTest, SetsUpOnceAcrossSeveralCalls) {
    host.install(messenger.host());
    LogCapture log;
    // Two openings while the first set-up is still under way, then a later one.
    QCoro::Task<> first = initAutoUpdater();
    // Both tasks exist before either is awaited, so the second call arrives while the first set-up
    // is still in progress. host.calls equalling kSetUpCalls shows that the second and third calls
    // sent nothing.
    QCoro::Task<> second = initAutoUpdater();
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    EXPECT_TRUE(autoUpdaterInitialised());
    QCoro::waitFor(initAutoUpdater());

    EXPECT_EQ(host.calls, kSetUpCalls);
    // An empty log means no path reported a failure.
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(InitAutoUpdaterTest, ManualCheckBeforeSetUpSetsUpFirst) {
    host.install(messenger.host());
    // The first manual check runs set-up itself before checking. The second finds set-up done, so
    // it adds only one more checkForUpdates.
    EXPECT_EQ(QCoro::waitFor(checkForUpdatesNow()), QStringLiteral("ok"));
    EXPECT_EQ(QCoro::waitFor(checkForUpdatesNow()), QStringLiteral("ok"));

    std::vector<std::string> expected = kSetUpCalls;
    expected.push_back("checkForUpdates inBackground=false");
    expected.push_back("checkForUpdates inBackground=false");
    EXPECT_EQ(host.calls, expected);
    EXPECT_TRUE(autoUpdaterInitialised());
}

TEST_F(InitAutoUpdaterTest, FailuresLogOneLineAndTheNextCallTriesAgain) {
    struct Case {
        const char* name;
        bool installHost;
        std::string failingMethod; // empty: nothing refused
        bool manualCheck;
        QString expectedLine;
    };
    // Without an installed host, listen has no handler, so the line names the event channel. With
    // a refused method, the line is the method name, the error code and the message, joined by
    // colons.
    const std::vector<Case> cases = {
        {"component unavailable, manual check", false, "", true,
         "SOLVANE updater: manual check failed: no implementation of listen on solvane/auto_updater/events"},
        {"component unavailable, set-up", false, "", false,
         "SOLVANE updater: init failed: no implementation of listen on solvane/auto_updater/events"},
        {"feed address refused", true, "setFeedURL", false,
         "SOLVANE updater: init failed: setFeedURL: bad-url: refused by the test"},
        {"check refused", true, "checkForUpdates", true,
         "SOLVANE updater: manual check failed: checkForUpdates: busy: refused by the test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets fresh updater state, its own messenger and its own fake, so no handler or
        // sink from one case reaches the next.
        resetAutoUpdaterForTests();
        InProcessMessenger local;
        setAppMessenger(&local.app());
        FakeUpdaterHost fake;
        if (c.installHost) {
            fake.install(local.host());
        }
        if (!c.failingMethod.empty()) {
            fake.failing[c.failingMethod] = c.failingMethod == "setFeedURL" ? "bad-url" : "busy";
        }
        LogCapture log;
        if (c.manualCheck) {
            EXPECT_EQ(QCoro::waitFor(checkForUpdatesNow()), QStringLiteral("failed"));
        } else {
            QCoro::waitFor(initAutoUpdater());
        }
        EXPECT_EQ(log.lines(), QStringList{c.expectedLine});
        // A refused check still leaves set-up complete, because set-up finished before the check
        // was sent. Every other failure leaves the updater uninitialised.
        EXPECT_EQ(autoUpdaterInitialised(), c.failingMethod == "checkForUpdates");

        // Once the component answers, the next opening sets it up.
        fake.failing.clear();
        if (!c.installHost) {
            // The host is installed only now, which shows that the earlier failure was not
            // remembered: the next initAutoUpdater repeats set-up from the start.
            fake.install(local.host());
        }
        log.clear();
        QCoro::waitFor(initAutoUpdater());
        EXPECT_TRUE(autoUpdaterInitialised());
        EXPECT_TRUE(log.lines().isEmpty());
        resetAutoUpdaterForTests();
    }
    // Points the app back at the fixture's messenger, since local is destroyed at the end of each
    // iteration.
    setAppMessenger(&messenger.app());
}

TEST_F(InitAutoUpdaterTest, QuitForUpdateExitsWithZeroWhileTheLoopRuns) {
    host.install(messenger.host());
    QCoro::waitFor(initAutoUpdater());
    ASSERT_TRUE(host.sink);

    QEventLoop loop;
    bool loopWasRunning = false;
    // Replaces the SetUp recorder so the exit also ends the loop. The events are sent before
    // exec(), so loopWasRunning being true shows the exit is delivered from the running loop, not
    // synchronously inside send().
    setProcessExitForTests([&](int code) {
        exits.push_back(code);
        loopWasRunning = loop.isRunning();
        loop.quit();
    });
    // Only the quit for an update ends the process.
    for (const char* type : {"error", "checking", "update-available", "no-update", "update-downloaded"}) {
        // None of these types may trigger the exit; if one did, exits would hold more than one
        // entry.
        host.send(type);
    }
    host.send("before-quit-for-update");
    // Without the exit, the loop ends here after five seconds and the checks below fail.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit); // a safety net; the exit ends the loop long before
    loop.exec();

    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_TRUE(loopWasRunning);
}
