#pragma once

#include <QString>

// The folders the program writes into. Tests point them at temporary folders.
namespace solvane::KnownFolders {

// Where the program keeps its own data (databases/ lives here). Not created here.
QString applicationData();
// The user's Documents folder, parent of the folders of exported and saved files.
QString documents();

// The folder of the bundled assets (fonts, images, seed data): flutter_assets beside app.so,
// or data/flutter_assets beside the running binary when the code is linked into it.
QString assets();

// An empty text removes the override.
void setAssetsOverride(const QString& path);
void setApplicationDataOverride(const QString& path);
void setDocumentsOverride(const QString& path);

} // namespace solvane::KnownFolders
