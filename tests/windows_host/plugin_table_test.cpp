// The program's own plugin list: eleven plugins, each under its name with its own registration
// function, in the order the engine must see them.

#include "core/plugin_registrant.h"

#include "plugins/auto_updater/auto_updater_plugin.h"
#include "plugins/drag_drop/drag_drop_plugin.h"
#include "plugins/engine_context/engine_context_plugin.h"
#include "plugins/file_selector/file_selector_plugin.h"
#include "plugins/firebase_auth/firebase_auth_plugin.h"
#include "plugins/firebase_core/firebase_core_plugin.h"
#include "plugins/firebase_storage/firebase_storage_plugin.h"
#include "plugins/firestore/firestore_plugin.h"
#include "plugins/native_extensions/native_extensions_plugin.h"
#include "plugins/sqlite_library/sqlite_library_plugin.h"
#include "plugins/url_launcher/url_launcher_plugin.h"

#include <gtest/gtest.h>

#include <string>

namespace solvane::host {
namespace {

// The table must match exactly in length, in order and in each entry's function, so reordering
// entries or giving two names one function fails here.
TEST(NativePlugins, ElevenInRegistrationOrder) {
    using namespace solvane::plugins;
    // Pairs each expected registration name with the function that must sit beside it.
    struct Expected {
        std::string name;
        void (*registerWith)(engine::PluginRegistrar*);
    };
    const Expected expected[] = {
        {"auto_updater", &RegisterAutoUpdaterPlugin},
        {"firestore", &RegisterFirestorePlugin},
        {"drag_drop", &RegisterDragDropPlugin},
        {"file_selector", &RegisterFileSelectorPlugin},
        {"firebase_auth", &RegisterFirebaseAuthPlugin},
        {"firebase_core", &RegisterFirebaseCorePlugin},
        {"firebase_storage", &RegisterFirebaseStoragePlugin},
        {"engine_context", &RegisterEngineContextPlugin},
        {"sqlite_library", &RegisterSqliteLibraryPlugin},
        {"native_extensions", &RegisterNativeExtensionsPlugin},
        {"url_launcher", &RegisterUrlLauncherPlugin},
    };
    const std::span<const NativePlugin> plugins = NativePlugins();
    // Checked first with ASSERT so that the loop below never indexes past the end of expected.
    ASSERT_EQ(plugins.size(), std::size(expected));
    for (std::size_t i = 0; i < plugins.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plugins[i].registrationName, expected[i].name);
        // Function pointers are compared by identity, so each entry must use its plugin's own
        // registration function.
        EXPECT_EQ(plugins[i].registerWith, expected[i].registerWith);
    }
}

} // namespace
} // namespace solvane::host
