#pragma once
// Host side of the file selector: the platform's file-open dialog.
//
// Method "openFiles" (no arguments): shows the file-open dialog for several existing files of any
// type and answers, once the user closed it, the picked paths in the order of the pick, or null
// when the dialog was cancelled or nothing was picked. The dialog is opened without blocking: the
// messenger goes on delivering other plugins' messages while it is open. Without a widget
// application the answer is the error "dialog-unavailable". Other methods answer "not implemented".

#include "engine/plugin_registrar.h"

#include <QStringList>

#include <functional>

namespace solvane::plugins {

// The name the host registers this plugin under.
inline constexpr char kFileSelectorPluginName[] = "file_selector";

// Installs the plugin's handler on its channel (kFileSelectorChannel).
void RegisterFileSelectorPlugin(engine::PluginRegistrar* registrar);

// Shows a file-open dialog and calls `done` once with the picked paths (empty when cancelled).
using FileOpenDialog = std::function<void(std::function<void(const QStringList& paths)> done)>;

// Replaces the dialog (a QFileDialog for existing files) for tests; an empty function restores it.
void setFileOpenDialogForTests(FileOpenDialog dialog);

} // namespace solvane::plugins
