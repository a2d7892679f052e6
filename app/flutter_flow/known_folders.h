#pragma once

#include <QString>

// The folders the program writes into. Tests point them at temporary folders.
namespace solvane::KnownFolders {

// Where the program keeps its own data (databases/ lives here). Not created here.
QString applicationData();
// The user's Documents folder, parent of the folders of exported and saved files.
QString documents();

// An empty text removes the override.
void setApplicationDataOverride(const QString& path);
void setDocumentsOverride(const QString& path);

} // namespace solvane::KnownFolders
