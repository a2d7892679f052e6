#pragma once
// The threads of the application's own work off the UI thread (answer documents, a chat's rows
// and windows). Not Qt's global pool: Qt's raster painting splits every fill taller than about
// a hundred lines across the global pool and the UI thread waits for the pieces, so a global
// pool busy with documents (tens of milliseconds each) held each paint of the page until a
// document was done. Two threads (one below four cores), so that the UI thread keeps a core and
// the font database's lock while sixteen documents are made. The application waits for the
// pool's work when it ends.

class QThreadPool;

namespace solvane {

QThreadPool* workPool();

} // namespace solvane
