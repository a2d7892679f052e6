/*
 * Turns relative project paths into absolute ones against the executable's folder, so the working
 * directory never matters.
 */
#include "engine/engine_project.h"

#include <QCoreApplication>
#include <QDir>

namespace solvane::engine {

EngineProject::EngineProject(std::string folder)
    : folder_(std::move(folder)) {}

std::string EngineProject::resolve(const std::string& path) {
    const QString p = QString::fromStdString(path);
    if (QDir::isAbsolutePath(p)) {
        return path;
    }
    // For example, "data/app.so" becomes "<executable folder>/data/app.so".
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(p).toStdString();
}

} // namespace solvane::engine
