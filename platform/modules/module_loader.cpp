#include "modules/module_loader.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>

#include <mutex>

#include <dlfcn.h>

namespace solvane::modules {

QString moduleFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&moduleFolder), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    const QFileInfo binary(QString::fromLocal8Bit(info.dli_fname));
    // The executable keeps app.so and the modules in its data folder; app.so is in it.
    const bool isExecutable =
        binary.canonicalFilePath() == QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return isExecutable ? QDir(binary.absolutePath()).filePath(QStringLiteral("data"))
                        : binary.absolutePath();
}

void* resolveEntry(const QString& path, const char* entry, QString& error) {
    struct Loaded {
        void* address = nullptr;
        QString error;
    };
    // Never destroyed: a module's code may still run while statics are torn down at exit.
    static auto* loaded = new QHash<QString, Loaded>;
    // The streaming thread loads the network module with its first request, while the UI
    // thread may be loading it (or another module) for a request of its own.
    static auto* guard = new std::mutex;
    const std::lock_guard lock(*guard);
    const QString key = path + QLatin1Char('\n') + QLatin1String(entry);
    auto it = loaded->find(key);
    if (it == loaded->end()) {
        QLibrary module(path);
        Loaded result;
        result.address = reinterpret_cast<void*>(module.resolve(entry));
        if (result.address == nullptr) {
            result.error = module.errorString();
        }
        it = loaded->insert(key, result);
    }
    error = it->error;
    return it->address;
}

void* resolveModuleEntry(const QString& fileName, const char* entry, QString& error) {
    return resolveEntry(QDir(moduleFolder()).filePath(fileName), entry, error);
}

} // namespace solvane::modules
