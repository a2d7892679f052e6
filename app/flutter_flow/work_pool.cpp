#include "flutter_flow/work_pool.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <utility>

namespace solvane {

namespace {

QThreadPool*& pool() {
    static QThreadPool* instance = nullptr;
    return instance;
}

} // namespace

QThreadPool* workPool() {
    if (pool() == nullptr) {
        pool() = new QThreadPool();
        pool()->setObjectName(QStringLiteral("solvane work"));
        pool()->setMaxThreadCount(QThread::idealThreadCount() >= 4 ? 2 : 1);
        // As the global pool: the work still running ends before the application is gone.
        qAddPostRoutine([] {
            delete std::exchange(pool(), nullptr); // waits for what runs
        });
    }
    return pool();
}

} // namespace solvane
