/*
 * Checks that the native plugins register in a fixed order and that each plugin's channel is
 * installed and answers. RegisteredPlugins registers every plugin on one in-process messenger,
 * each plugin through its own fake registrar, and points the app-side messenger at that link for
 * as long as it lives. Calls then go from a plugin's client, through the app side, to the plugin's
 * handler on the host side. The replies are awaited with QCoro.
 */
#include "plugins/native_plugins.h"

#include "plugins/auto_updater/auto_updater_client.h"
#include "plugins/drag_drop/drag_drop_client.h"
#include "plugins/engine_context/engine_context_client.h"
#include "plugins/file_selector/file_selector_client.h"
#include "plugins/firebase_auth/firebase_auth_client.h"
#include "plugins/firebase_core/firebase_core_client.h"
#include "plugins/firebase_storage/firebase_storage_client.h"
#include "plugins/firestore/firestore_client.h"
#include "plugins/native_extensions/native_extensions_client.h"
#include "plugins/sqlite_library/sqlite_library_client.h"
#include "plugins/url_launcher/url_launcher_client.h"

#include "engine/method_channel.h"
#include "fake_registrar.h"

#include <QTest>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>

using namespace solvane::engine;
using namespace solvane::plugins;

namespace {

using solvane::testing::FakeRegistrar;

// Registers every plugin as the host does, each with the registrar of its own name.
struct RegisteredPlugins {
    InProcessMessenger link;
    // Keyed by registration name, and the map owns each registrar, so the pointer handed to
    // registerWith stays valid for the struct's lifetime; a repeated name would replace the
    // earlier registrar but still appear twice in order.
    std::map<std::string, std::unique_ptr<FakeRegistrar>> registrars;
    // Records names in the order nativePluginsInOrder yields them, which is what the first test
    // compares.
    std::vector<std::string> order;

    RegisteredPlugins() {
        for (const auto& plugin : nativePluginsInOrder()) {
            auto& registrar = registrars[plugin.registrationName];
            registrar = std::make_unique<FakeRegistrar>(plugin.registrationName, link.host());
            order.push_back(plugin.registrationName);
            // Registration happens against the host side of the link; client calls reach it only
            // after the app messenger is set below.
            plugin.registerWith(registrar.get());
        }
        // Client invoke calls route through the global app messenger, so it must point at this
        // link's app side before any test calls a client.
        setAppMessenger(&link.app());
    }
    // Clearing the global keeps a later test from sending through this destroyed link.
    ~RegisteredPlugins() { setAppMessenger(nullptr); }
};

} // namespace

TEST(NativePlugins, RegisteredInTheHostsOrder) {
    RegisteredPlugins plugins;
    EXPECT_EQ(plugins.order, (std::vector<std::string>{"auto_updater", "firestore", "drag_drop",
                                                       "file_selector", "firebase_auth", "firebase_core",
                                                       "firebase_storage", "engine_context", "sqlite_library",
                                                       "native_extensions", "url_launcher"}));
}

// Until a plugin's behaviour exists, each of its calls honestly answers "not implemented"; the
// channel itself is there (a malformed message gets the handler's error, not an empty reply).
TEST(NativePlugins, EveryChannelIsInstalledAndAnswersNotImplemented) {
    RegisteredPlugins plugins;
    struct Case {
        const char* channel;
        std::function<QCoro::Task<MethodReply>()> invoke;
    };
    const Case cases[] = {
        {kAutoUpdaterChannel,
         [] {
             return AutoUpdaterClient::invoke("anyMethod", EncodableMap{{"k", 1}});
         }},
        {kFirestoreChannel,
         [] {
             return FirestoreClient::invoke("anyMethod", EncodableMap{{"k", 1}});
         }},
        {kDragDropChannel,
         [] {
             return DragDropClient::invoke("anyMethod", EncodableMap{{"k", 1}});
         }},
        {kFileSelectorChannel,
         [] {
             return FileSelectorClient::invoke("anyMethod", EncodableMap{{"k", 1}});
         }},
        {kFirebaseAuthChannel,
         [] {
             return FirebaseAuthClient::invoke("anyMethod", EncodableMap{{"k", 1}});
         }},
        {kFirebaseCoreChannel,
         [] {
             return FirebaseCoreClient::invoke("anyMethod", EncodableMap{{"k", 1}});
         }},
        {kFirebaseStorageChannel,
         [] {
             return FirebaseStorageClient::invoke("anyMethod", EncodableMap{{"k", 1}});
         }},
        {kEngineContextChannel,
         [] {
             return EngineContextClient::invoke("anyMethod", EncodableMap{{"k", 1}});
         }},
        {kSqliteLibraryChannel,
         [] {
             return SqliteLibraryClient::invoke("anyMethod", EncodableMap{{"k", 1}});
         }},
        {kNativeExtensionsChannel,
         [] {
             return NativeExtensionsClient::invoke("anyMethod", EncodableMap{{"k", 1}});
         }},
        {kUrlLauncherChannel,
         [] {
             return UrlLauncherClient::invoke("anyMethod", EncodableMap{{"k", 1}});
         }},
    };
    // Fails when a plugin is added to nativePluginsInOrder without a case here, so no channel goes
    // untested.
    ASSERT_EQ(std::size(cases), nativePluginsInOrder().size());
    for (const auto& c : cases) {
        // waitFor drives the client coroutine to completion before its reply kind is checked.
        EXPECT_EQ(QCoro::waitFor(c.invoke()).kind, MethodReply::Kind::NotImplemented) << c.channel;

        std::optional<MethodReply> malformed;
        // A single byte that does not form a well-formed method call, sent raw to bypass the
        // client's encoding; the reply callback decodes whatever envelope comes back.
        appMessenger().send(c.channel, {99}, [&](const MessageBytes& reply) {
            malformed = StandardMethodCodec::decodeEnvelope(reply);
        });
        // The reply can arrive on a later event-loop turn; qWaitFor spins the loop for up to 2000
        // ms, and ASSERT stops before the optional is dereferenced empty.
        ASSERT_TRUE(QTest::qWaitFor([&] { return malformed.has_value(); }, 2000)) << c.channel;
        EXPECT_EQ(malformed->kind, MethodReply::Kind::Error) << c.channel;
        EXPECT_EQ(malformed->code, "malformed-message") << c.channel;
    }
}
