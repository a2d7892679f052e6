// The program's native plugins, in the order they are registered with the engine.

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

namespace solvane::host {

std::span<const NativePlugin> NativePlugins() {
    using namespace solvane::plugins;
    static const NativePlugin plugins[] = {
        {kAutoUpdaterPluginName, &RegisterAutoUpdaterPlugin},
        {kFirestorePluginName, &RegisterFirestorePlugin},
        {kDragDropPluginName, &RegisterDragDropPlugin},
        {kFileSelectorPluginName, &RegisterFileSelectorPlugin},
        {kFirebaseAuthPluginName, &RegisterFirebaseAuthPlugin},
        {kFirebaseCorePluginName, &RegisterFirebaseCorePlugin},
        {kFirebaseStoragePluginName, &RegisterFirebaseStoragePlugin},
        {kEngineContextPluginName, &RegisterEngineContextPlugin},
        {kSqliteLibraryPluginName, &RegisterSqliteLibraryPlugin},
        {kNativeExtensionsPluginName, &RegisterNativeExtensionsPlugin},
        {kUrlLauncherPluginName, &RegisterUrlLauncherPlugin},
    };
    return plugins;
}

} // namespace solvane::host
