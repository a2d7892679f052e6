#pragma once
// What the engine needs to start the application code.

#include <string>
#include <vector>

namespace solvane::engine {

class EngineProject {
public:
    // `folder` is the project folder ("data" for the program); a relative folder is taken
    // relative to the executable's folder when the engine starts.
    explicit EngineProject(std::string folder = "data");

    const std::string& folder() const { return folder_; }
    // The asset bundle folder, the ICU data file and the application code, inside the folder.
    std::string assetsPath() const { return folder_ + "/flutter_assets"; }
    std::string icuDataPath() const { return folder_ + "/icudtl.dat"; }
    std::string appLibraryPath() const { return folder_ + "/app.so"; }

    // The exported symbol the engine calls; empty means kDefaultEntryPoint (engine/app_context.h).
    const std::string& entryPoint() const { return entryPoint_; }
    void setEntryPoint(std::string name) { entryPoint_ = std::move(name); }

    // Handed unchanged to the entry point; UTF-8 texts, empty ones keep their position.
    const std::vector<std::string>& entryPointArguments() const { return entryPointArguments_; }
    void setEntryPointArguments(std::vector<std::string> arguments) {
        entryPointArguments_ = std::move(arguments);
    }

    // `path` made absolute against the executable's folder (unchanged when already absolute).
    static std::string resolve(const std::string& path);

private:
    std::string folder_;
    std::string entryPoint_;
    std::vector<std::string> entryPointArguments_;
};

} // namespace solvane::engine
