// Stand-ins of the native plugins' registration functions for the Windows build: each records the
// registrar it was handed, so a test sees which function received which plugin's registrar, in
// the order of the program's plugin list (plugins/native_plugins.cpp, compiled unchanged).

#include "engine/view_controller.h"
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

#include <string>

namespace solvane::plugins {

namespace {

// Builds one record line of the form "plugin name=<constant> registrar=<registrar's
// pluginName()>", the shape the host test splits on spaces into an event named plugin with two
// fields.
void Record(const char* plugin, engine::PluginRegistrar* registrar) {
    // A null registrar is written as "null" instead of being dereferenced, so a missing registrar
    // still leaves a line and shows up as a name mismatch rather than a crash.
    engine::standInRecord(std::string("plugin name=") + plugin +
                          " registrar=" + (registrar ? registrar->pluginName() : std::string("null")));
}

} // namespace

// Each Register function does nothing but record its own plugin's name beside the registrar it was
// given; the lines land in the order the caller invokes them, not the order of these definitions,
// which is what lets the record expose a registrar handed to the wrong function.
void RegisterAutoUpdaterPlugin(engine::PluginRegistrar* registrar) {
    Record(kAutoUpdaterPluginName, registrar);
}
void RegisterFirestorePlugin(engine::PluginRegistrar* registrar) {
    Record(kFirestorePluginName, registrar);
}
void RegisterDragDropPlugin(engine::PluginRegistrar* registrar) {
    Record(kDragDropPluginName, registrar);
}
void RegisterFileSelectorPlugin(engine::PluginRegistrar* registrar) {
    Record(kFileSelectorPluginName, registrar);
}
void RegisterFirebaseAuthPlugin(engine::PluginRegistrar* registrar) {
    Record(kFirebaseAuthPluginName, registrar);
}
void RegisterFirebaseCorePlugin(engine::PluginRegistrar* registrar) {
    Record(kFirebaseCorePluginName, registrar);
}
void RegisterFirebaseStoragePlugin(engine::PluginRegistrar* registrar) {
    Record(kFirebaseStoragePluginName, registrar);
}
void RegisterEngineContextPlugin(engine::PluginRegistrar* registrar) {
    Record(kEngineContextPluginName, registrar);
}
void RegisterSqliteLibraryPlugin(engine::PluginRegistrar* registrar) {
    Record(kSqliteLibraryPluginName, registrar);
}
void RegisterNativeExtensionsPlugin(engine::PluginRegistrar* registrar) {
    Record(kNativeExtensionsPluginName, registrar);
}
// The registrar pointer is only read for its name and is not kept, so its lifetime stays with
// whoever passed it in.
void RegisterUrlLauncherPlugin(engine::PluginRegistrar* registrar) {
    Record(kUrlLauncherPluginName, registrar);
}

} // namespace solvane::plugins
