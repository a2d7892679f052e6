#pragma once
// Modules loaded on first use: parts of the program whose libraries are not needed before the
// first frame (Qt Multimedia's players, Qt Network's requests) live in modules of their own in
// the data folder, beside app.so, and are loaded by the code that first needs them.
//
// Only plain interfaces cross into a module: no class with a meta-object is shared, so signal
// connections and casts never depend on which library's copy of a symbol a caller sees.

#include <QString>

namespace solvane::modules {

// The folder the modules are in: the folder of app.so for code in app.so, the data folder beside
// the executable for code linked into the executable.
QString moduleFolder();

// The address of `entry` in the module at `path`, loading the module the first time it is asked
// for; a module stays loaded for the rest of the process. Null with `error` set ("<path>: cannot
// open shared object file…") when the module or its entry cannot be had. Any thread.
void* resolveEntry(const QString& path, const char* entry, QString& error);

// resolveEntry() for the module `fileName` in moduleFolder().
void* resolveModuleEntry(const QString& fileName, const char* entry, QString& error);

} // namespace solvane::modules
