// The host's updater against the local backend's update feed: checks, offers, downloads and the
// signature rule (nothing unverified is kept or opened).

#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "fake_registrar.h"
#include "local_backend.h"
#include "plugins/auto_updater/appcast.h"
#include "plugins/auto_updater/auto_updater_client.h"
#include "plugins/auto_updater/auto_updater_plugin.h"
#include "plugins/auto_updater/update_signature.h"
#include "plugins/auto_updater/updater.h"
#include "redirect_servers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <sodium.h>

using namespace solvane::engine;
using namespace solvane::plugins;
using namespace solvane::plugins::updater;
using solvane::local_backend::LocalBackend;
using solvane::local_backend::ScriptedReply;
using solvane::local_backend::UpdateRelease;

namespace {

using solvane::testing::FakeRegistrar;

// Records what the updater shows and answers each offer on a later event-loop turn, as a dialog
// would.
struct FakeUi : UpdaterUi {
    void offerUpdate(const QString& newVersion, const QString&, std::function<void(bool)> answer) override {
        shown.push_back("offer " + newVersion.toStdString());
        // The accept value is taken when the offer is made. The answer runs after a zero-delay
        // timer and is bound to context, so it is dropped if this object is gone.
        QTimer::singleShot(0, &context, [this, answer, accept = acceptOffers] {
            answer(accept);
            // Counts answers actually delivered, so a test can wait until the updater has its
            // reply.
            ++answered;
        });
    }
    void showUpToDate(const QString&) override { shown.push_back("up to date"); }
    void showError(const QString&) override { shown.push_back("error"); }

    bool acceptOffers = true;
    int answered = 0;
    std::vector<std::string> shown;
    // The pending answers go with this stand-in: none reaches it after it is gone.
    QObject context;
};

// Stores the interval and the callback instead of running a timer; tests fire due() by hand, and
// stop() clears it.
struct FakeScheduler : CheckScheduler {
    void start(std::chrono::seconds every, std::function<void()> onDue) override {
        interval = every;
        due = std::move(onDue);
    }
    void stop() override { due = {}; }

    std::chrono::seconds interval{0};
    std::function<void()> due;
};

// Turns each updater callback into a string, so a test can compare whole sequences such as
// checking then no-update.
struct RecordingListener : UpdaterListener {
    void onUpdaterError(const std::string& message) override { events.push_back("error: " + message); }
    void onUpdaterCheckingForUpdate() override { events.push_back("checking"); }
    void onUpdaterUpdateAvailable(const std::string& v) override {
        events.push_back("update-available " + v);
    }
    void onUpdaterUpdateNotAvailable() override { events.push_back("no-update"); }
    void onUpdaterUpdateDownloaded(const std::string& v) override {
        events.push_back("update-downloaded " + v);
    }
    void onUpdaterBeforeQuitForUpdate(const std::string& v) override {
        events.push_back("before-quit-for-update " + v);
    }
    std::vector<std::string> events;
};

// A fresh random signing key pair per instance, from libsodium's Ed25519 signatures.
struct KeyPair {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    KeyPair() { crypto_sign_keypair(publicKey, secretKey); }
    // Base64 of the 32-byte public key, in the form the updater takes as its key.
    QByteArray publicBase64() const {
        return QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey).toBase64();
    }
    // Returns the Base64 of a 64-byte detached signature over the exact bytes, including any zero
    // bytes.
    std::string sign(const std::string& bytes) const {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()),
                             bytes.size(), secretKey);
        return QByteArray(reinterpret_cast<const char*>(signature), sizeof signature)
            .toBase64()
            .toStdString();
    }
};

// Processes events until done() holds or 5 seconds pass, waking at least every 20 ms. It returns
// the final done(), so a timeout reads as false.
bool waitUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return done();
}

class AutoUpdaterPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // sodium_init returns -1 on failure and 0 or 1 otherwise, so only failure stops the test.
        ASSERT_GE(sodium_init(), 0);
        backend.server().recordRequests();
        ASSERT_TRUE(backend.start());
        ASSERT_TRUE(downloads.isValid());
        setAppMessenger(&messenger.app());
        // The client's state is reset here and again in TearDown, so listeners and feeds from
        // another test cannot leak in.
        AutoUpdaterClient::resetForTests();
        UpdaterDependencies deps;
        deps.publicKeyBase64 = vendorKey.publicBase64();
        // The version every comparison in these tests runs against.
        deps.currentVersion = QStringLiteral("1.2.1+6");
        deps.ui = ui;
        deps.scheduler = scheduler;
        // Records the installer's bytes instead of running it, and reports success; the opened
        // list is what tests check.
        deps.openInstaller = [this](const QString& path) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            opened.push_back(file.readAll().toStdString());
            return true;
        };
        // Downloads go to a folder inside the temporary directory, which downloadedFiles() lists.
        deps.downloadFolder = downloads.path() + QStringLiteral("/updates");
        RegisterAutoUpdaterPluginWith(&registrar, std::move(deps));
        // The listener is registered through the channel before each test begins.
        ASSERT_TRUE(QCoro::waitFor(AutoUpdaterClient::addListener(listener)).ok());
    }
    void TearDown() override {
        AutoUpdaterClient::resetForTests();
        setAppMessenger(nullptr);
    }

    void publish(const std::string& version, const std::string& installer, const std::string& signature) {
        // Releases are replaced under the backend state's mutex, as every change to that state
        // here is made.
        const std::lock_guard lock(backend.state().mutex);
        // One release, with the version doubling as display version; the installer's file name,
        // bytes and signature follow.
        backend.state().updateReleases = {{version, version, "solvane-setup.exe", installer, signature}};
    }
    std::string feedUrl() const { return backend.baseUrl() + "/updates/appcast-windows.xml"; }
    void setFeed() { ASSERT_TRUE(QCoro::waitFor(AutoUpdaterClient::setFeedURL(feedUrl())).ok()); }
    // Checks in the foreground and waits for the last event of the check.
    void checkAndWait(const std::string& lastEvent) {
        // false asks for a foreground check.
        ASSERT_TRUE(QCoro::waitFor(AutoUpdaterClient::checkForUpdates(false)).ok());
        // rfind with position 0 is a prefix test, so "error" matches "error: ..." too. On timeout
        // the last event seen is printed.
        ASSERT_TRUE(waitUntil([&] {
            return !listener->events.empty() && listener->events.back().rfind(lastEvent, 0) == 0;
        })) << (listener->events.empty() ? std::string("no events") : listener->events.back());
    }
    QStringList downloadedFiles() const {
        // Hidden files are listed too, so a leftover partial download would still be found.
        return QDir(downloads.path() + QStringLiteral("/updates")).entryList(QDir::Files | QDir::Hidden);
    }

    LocalBackend backend;
    QTemporaryDir downloads;
    InProcessMessenger messenger;
    // Built after messenger, which is declared above it, so messenger.host() is ready.
    FakeRegistrar registrar{kAutoUpdaterPluginName, messenger.host()};
    std::shared_ptr<FakeUi> ui = std::make_shared<FakeUi>();
    std::shared_ptr<FakeScheduler> scheduler = std::make_shared<FakeScheduler>();
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
    KeyPair vendorKey;
    std::vector<std::string> opened;
};

// The array holds an embedded zero byte.
constexpr char kInstallerBytes[] = "MZ installer bytes\0\x01\x02 of the new release";
// sizeof counts the terminating zero, and the -1 drops it. The pointer-and-length constructor
// keeps the embedded zero that a plain C-string would stop at.
const std::string kInstaller(kInstallerBytes, sizeof kInstallerBytes - 1); // the zero byte included

} // namespace

TEST(AppcastVersions, NewerEqualAndOlder) {
    struct Case {
        const char* version;
        int expected; // against 1.2.1+6
    };
    const Case cases[] = {
        {"1.2.2", 1},   {"1.2.1+7", 1}, {"1.10.0", 1},    {"2", 1},    {"1.2.1+6", 0},
        {"1.2.1.6", 0}, {"1.2.1", -1},  {"1.2.0+99", -1}, {"1.2", -1}, {"0.9.9+100", -1},
    };
    const auto current = parseVersion(QStringLiteral("1.2.1+6"));
    ASSERT_TRUE(current);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const auto version = parseVersion(QString::fromLatin1(c.version));
        ASSERT_TRUE(version);
        EXPECT_EQ(compareVersions(*version, *current), c.expected);
    }
    // Anything but digits in dotted parts with at most one +build is refused.
    for (const char* unreadable : {"", "1.2.1-beta", "v1.2", "1..2", "1.2+", "+6", "1.2.1+6+7", "1.2.x"}) {
        EXPECT_FALSE(parseVersion(QString::fromLatin1(unreadable))) << unreadable;
    }
}

// Only the build's real key verifies: the placeholder key of zeros and keys that are not
// exactly 32 bytes of Base64 verify nothing.
TEST(UpdateSignature, OnlyAUsableKeyVerifies) {
    ASSERT_GE(sodium_init(), 0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("setup.exe"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(kInstaller));
    file.close();
    const KeyPair vendor;
    // A signature by the vendor key over the installer bytes written above.
    const QByteArray signature = QByteArray::fromStdString(vendor.sign(kInstaller));
    struct Case {
        QByteArray key;
        QString verdict;
    };
    // Only the first key may pass. The truncated Base64, the 44 non-Base64 characters and the
    // empty key must each be refused as an unusable key.
    const Case cases[] = {
        {vendor.publicBase64(), QString()},
        {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", "the update's signature does not match"},
        {vendor.publicBase64().left(40), "the update key of this build is not usable"},
        {QByteArray(44, '*'), "the update key of this build is not usable"},
        {QByteArray(), "the update key of this build is not usable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        // An empty QString means verified; otherwise the text is the reason.
        EXPECT_EQ(checkUpdateSignature(path, signature, c.key), c.verdict);
    }
}

TEST_F(AutoUpdaterPluginTest, ForegroundCheckComparesTheNewestReleaseWithThisVersion) {
    struct Case {
        std::vector<UpdateRelease> releases;
        std::vector<std::string> events;
        std::vector<std::string> shown;
    };
    // The first case has two releases: 1.3.0+2 is the newest, its full version reaches the
    // listener and the offer shows its display version 1.3.0. An equal, an older or no release
    // each ends in no-update and the up-to-date message.
    const std::vector<Case> cases = {
        {{{"1.2.0", "1.2.0", "old.exe", "", ""}, {"1.3.0+2", "1.3.0", "new.exe", "", ""}},
         {"checking", "update-available 1.3.0+2"},
         {"offer 1.3.0"}},
        {{{"1.2.1+6", "1.2.1", "same.exe", "", ""}}, {"checking", "no-update"}, {"up to date"}},
        {{{"1.1.0", "1.1.0", "old.exe", "", ""}}, {"checking", "no-update"}, {"up to date"}},
        {{}, {"checking", "no-update"}, {"up to date"}},
    };
    setFeed();
    // Offers are declined, so no case downloads anything.
    ui->acceptOffers = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.events.back());
        {
            const std::lock_guard lock(backend.state().mutex);
            backend.state().updateReleases = c.releases;
        }
        listener->events.clear();
        ui->shown.clear();
        // The answer to an offer lands a turn later, so it is awaited before the next case runs.
        const int offersBefore = ui->answered;
        checkAndWait(c.events.back());
        if (c.shown.front().rfind("offer", 0) == 0) {
            ASSERT_TRUE(waitUntil([&] { return ui->answered == offersBefore + 1; }));
        }
        EXPECT_EQ(listener->events, c.events);
        EXPECT_EQ(ui->shown, c.shown);
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(downloadedFiles().isEmpty());
}

TEST_F(AutoUpdaterPluginTest, VerifiedUpdateIsOpenedAndThenTheProgramQuits) {
    // A release signed with the build's key, whose public half the updater was given in SetUp.
    publish("1.3.0+1", kInstaller, vendorKey.sign(kInstaller));
    setFeed();
    checkAndWait("before-quit-for-update");

    // Download and verification run without any further call: accepting the offer leads through to
    // the quit notice.
    EXPECT_EQ(listener->events,
              (std::vector<std::string>{"checking", "update-available 1.3.0+1", "update-downloaded 1.3.0+1",
                                        "before-quit-for-update 1.3.0+1"}));
    EXPECT_EQ(opened, std::vector<std::string>{kInstaller});
    // The verified file is kept under the feed's file name.
    EXPECT_EQ(downloadedFiles(), QStringList{QStringLiteral("solvane-setup.exe")});
    // The installer was fetched once.
    EXPECT_EQ(backend.server().requestsTo("/updates/solvane-setup.exe").size(), 1u);
}

TEST_F(AutoUpdaterPluginTest, UnverifiedDownloadsAreDeletedAndNeverOpened) {
    KeyPair otherKey;
    std::string tampered = kInstaller;
    // One byte changed, at the same length, so only the signature check can catch it.
    tampered[5] = 'X';
    struct Case {
        const char* name;
        std::string signature;
        std::optional<std::string> servedInstead; // bytes the server sends in place of the release's
        const char* error;
    };
    // Each case must end with its own error after the offer is accepted, and leave no file behind.
    const std::vector<Case> cases = {
        {"tampered download", vendorKey.sign(kInstaller), tampered,
         "error: the update's signature does not match"},
        {"signed by another key", otherKey.sign(kInstaller), std::nullopt,
         "error: the update's signature does not match"},
        {"no signature", "", std::nullopt, "error: the update is not signed"},
        {"unreadable signature", "not base64!", std::nullopt, "error: the update's signature is unreadable"},
        {"signature of the wrong size", "AAAA", std::nullopt, "error: the update's signature is unreadable"},
        {"longer than announced", vendorKey.sign(kInstaller), kInstaller + "tail",
         "error: the download's size differs from the feed's"},
    };
    setFeed();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publish("1.3.0+1", kInstaller, c.signature);
        // Clears the previous case's substituted download, so only this case's bytes are served.
        backend.server().clearScripts();
        // The server sends other bytes than the release's own, with the feed still announcing the
        // release.
        if (c.servedInstead) {
            backend.server().script(
                "/updates/solvane-setup.exe",
                {ScriptedReply::respond(200, *c.servedInstead, "application/octet-stream")});
        }
        listener->events.clear();
        ui->shown.clear();
        checkAndWait("error");

        EXPECT_EQ(listener->events.back(), c.error);
        // The offer comes first; the error appears only after the accepted download.
        EXPECT_EQ(ui->shown, (std::vector<std::string>{"offer 1.3.0+1", "error"}));
        EXPECT_TRUE(downloadedFiles().isEmpty()) << downloadedFiles().join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_TRUE(opened.empty());
    // No case reached the notice that comes before the installer is opened.
    for (const auto& event : listener->events) {
        EXPECT_EQ(event.find("before-quit"), std::string::npos);
    }
}

TEST_F(AutoUpdaterPluginTest, UnreadableFeedIsAnErrorAndTheUpdaterGoesOn) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        const char* error;
    };
    // The first two cases are checked only by prefix, since the parser adds its own detail. The
    // others have exact texts, including the offending version.
    const std::vector<Case> cases = {
        {"not XML", ScriptedReply::respond(200, "{\"items\": []}", "application/json"),
         "error: the update feed is malformed: "},
        {"cut off",
         ScriptedReply::respond(200,
                                "<?xml version=\"1.0\"?><rss><channel><item><enclosure url=", "text/xml"),
         "error: the update feed is malformed: "},
        {"no channel", ScriptedReply::respond(200, "<rss version=\"2.0\"></rss>", "text/xml"),
         "error: the update feed is malformed: the feed has no channel"},
        {"enclosure without address",
         ScriptedReply::respond(
             200,
             "<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>"
             "<item><enclosure sparkle:version=\"9.0\" length=\"1\"/></item></channel></rss>",
             "text/xml"),
         "error: the update feed is malformed: the item of version 9.0 has no usable download address"},
        {"unreadable version",
         ScriptedReply::respond(
             200,
             "<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>"
             "<item><enclosure url=\"/x.exe\" sparkle:version=\"next\"/></item></channel></rss>",
             "text/xml"),
         "error: the update feed is malformed: an item has no readable version (\"next\")"},
        {"server error", ScriptedReply::respond(500, "boom", "text/plain"),
         "error: the update feed answered HTTP 500"},
        {"dropped connection", ScriptedReply::drop(), "error: cannot read the update feed: "},
    };
    setFeed();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every attempt (the network layer retries a dropped connection once).
        backend.server().script("/updates/appcast-windows.xml", {c.reply}, true);
        listener->events.clear();
        ui->shown.clear();
        checkAndWait("error");
        // Prefix match: position 0 of the event must start the expected text.
        EXPECT_EQ(listener->events.back().rfind(c.error, 0), 0u) << listener->events.back();
        EXPECT_EQ(ui->shown, std::vector<std::string>{"error"});
    }
    // The next check reads the feed as usual.
    backend.server().clearScripts();
    listener->events.clear();
    checkAndWait("no-update");
}

// Neither the feed nor the download follows a redirect: each is an error with its status, and
// nothing from the other address is stored or opened.
TEST_F(AutoUpdaterPluginTest, RedirectsOfFeedAndDownloadAreErrors) {
    // The redirect target serves the installer bytes, so a followed download redirect would yield
    // a file that verifies.
    solvane::testing::RedirectServers servers(kInstaller, "application/octet-stream");
    ASSERT_TRUE(servers.start());
    publish("1.3.0+1", kInstaller, vendorKey.sign(kInstaller));
    for (int status : solvane::testing::RedirectServers::kStatuses) {
        SCOPED_TRACE(status);
        servers.setStatus(status);
        // The feed itself is first pointed at the redirecting server.
        ASSERT_TRUE(
            QCoro::waitFor(AutoUpdaterClient::setFeedURL(servers.baseUrl() + "/updates/appcast-windows.xml"))
                .ok());
        listener->events.clear();
        checkAndWait("error");
        EXPECT_EQ(listener->events.back(), "error: the update feed answered HTTP " + std::to_string(status));

        // The feed goes back to the backend, and the download path is scripted to redirect to the
        // target with an absolute Location.
        setFeed();
        ScriptedReply redirect = ScriptedReply::respond(status, "", "text/html");
        redirect.headers.emplace_back("Location", servers.target.baseUrl() + "/updates/solvane-setup.exe");
        backend.server().script("/updates/solvane-setup.exe", {redirect});
        listener->events.clear();
        checkAndWait("error");
        EXPECT_EQ(listener->events.back(), "error: the download answered HTTP " + std::to_string(status));
        // Nothing from the other address is stored.
        EXPECT_TRUE(downloadedFiles().isEmpty());
    }
    // Across all statuses, neither the feed nor the download reached the target.
    EXPECT_EQ(servers.followed(), 0u);
    EXPECT_TRUE(opened.empty());
}

TEST_F(AutoUpdaterPluginTest, ScheduledChecksRunInTheBackground) {
    // A one-day interval, in seconds.
    ASSERT_TRUE(QCoro::waitFor(AutoUpdaterClient::setScheduledCheckInterval(86400)).ok());
    // Setting the interval alone starts nothing while no feed is known.
    EXPECT_FALSE(scheduler->due); // nothing to check before the feed is known
    setFeed();
    // Setting the feed starts the scheduler with the stored interval.
    EXPECT_EQ(scheduler->interval, std::chrono::seconds(86400));
    ASSERT_TRUE(scheduler->due);

    // Nothing new: the background check stays silent.
    scheduler->due();
    // A background check with nothing new gives the listener its two events but shows the user
    // nothing.
    ASSERT_TRUE(waitUntil([&] { return listener->events.size() == 2; }));
    EXPECT_EQ(listener->events, (std::vector<std::string>{"checking", "no-update"}));
    EXPECT_TRUE(ui->shown.empty());

    // A newer release is offered; declined, nothing is downloaded.
    ui->acceptOffers = false;
    publish("1.4.0", kInstaller, vendorKey.sign(kInstaller));
    listener->events.clear();
    scheduler->due();
    ASSERT_TRUE(waitUntil([&] { return listener->events.size() == 2; }));
    EXPECT_EQ(listener->events, (std::vector<std::string>{"checking", "update-available 1.4.0"}));
    EXPECT_EQ(ui->shown, std::vector<std::string>{"offer 1.4.0"});
    EXPECT_EQ(backend.server().requestsTo("/updates/solvane-setup.exe").size(), 0u);
}

TEST_F(AutoUpdaterPluginTest, BadArgumentsAreRefused) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<MethodReply>()> call;
        const char* code;
    };
    // A check before any feed is refused with its own code. A file: address, a missing address, a
    // zero interval and a text interval are each argument errors.
    const std::vector<Case> cases = {
        {"check before the feed", [] { return AutoUpdaterClient::checkForUpdates(false); }, "no-feed-url"},
        {"file address", [] { return AutoUpdaterClient::setFeedURL("file:///etc/passwd"); },
         "argument-error"},
        {"no address", [] { return AutoUpdaterClient::invoke("setFeedURL", EncodableMap{}); },
         "argument-error"},
        {"zero interval", [] { return AutoUpdaterClient::setScheduledCheckInterval(0); }, "argument-error"},
        {"text interval",
         [] {
             return AutoUpdaterClient::invoke(
                 "setScheduledCheckInterval",
                 EncodableMap{{EncodableValue("interval"), EncodableValue("daily")}});
         },
         "argument-error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MethodReply reply = QCoro::waitFor(c.call());
        EXPECT_EQ(reply.kind, MethodReply::Kind::Error);
        EXPECT_EQ(reply.code, c.code);
    }
    // None of the refused calls started the scheduler.
    EXPECT_FALSE(scheduler->due);
    // install is a method the plugin answers as not implemented, not as an error.
    EXPECT_EQ(QCoro::waitFor(AutoUpdaterClient::invoke("install")).kind, MethodReply::Kind::NotImplemented);
}
