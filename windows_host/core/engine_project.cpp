/*
 * Derives the engine's three bundle paths from one folder, joined with the platform's separator.
 */
#include "host_engine.h"

namespace solvane::host {

namespace {
#ifdef _WIN32
constexpr char16_t kSeparator = u'\\';
#else
constexpr char16_t kSeparator = u'/';
#endif
} // namespace

// The paths are plain concatenation, so a folder that already ends in a separator gets it doubled.
EngineProject::EngineProject(const std::u16string& folder)
    : folder_(folder)
    , assets_path_(folder + kSeparator + u"flutter_assets")
    , icu_data_path_(folder + kSeparator + u"icudtl.dat")
    , aot_library_path_(folder + kSeparator + u"app.so") {}

} // namespace solvane::host
