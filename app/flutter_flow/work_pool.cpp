#include "flutter_flow/work_pool.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QThreadPool>

#include <deque>
#include <utility>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace solvane {

namespace {

// Below the UI thread (nice 0), as the streaming thread: with jobs queued, the pool's threads
// take a contended core's share only after the UI thread and Qt's painting threads.
constexpr int kPoolNice = 5;

int displayLimit() {
    return QThread::idealThreadCount() >= 4 ? 2 : 1;
}

QThreadPool*& pool() {
    static QThreadPool* instance = nullptr;
    return instance;
}

// The display jobs handed to the pool and not yet ended, and those waiting for their turn.
struct DisplayGate {
    QMutex mutex;
    int running = 0;
    std::deque<std::function<void()>> waiting;
};

DisplayGate& gate() {
    static DisplayGate instance;
    return instance;
}

void enterPoolThread() {
    thread_local bool entered = false;
    if (entered) {
        return;
    }
    entered = true;
#ifdef Q_OS_LINUX
    // The nice value of this thread alone (Linux keeps one per thread); never raised back when
    // the whole program already runs lower.
    const auto self = static_cast<id_t>(gettid());
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, self);
    if (errno == 0 && current < kPoolNice) {
        setpriority(PRIO_PROCESS, self, kPoolNice);
    }
#endif
}

void startDisplay(std::function<void()> job);

// Runs a display job, then hands the next waiting one to the pool from the same thread (before
// this one counts as ended, so that waiting for the pool waits for it too).
void runDisplay(const std::function<void()>& job) {
    enterPoolThread();
    job();
    std::function<void()> next;
    {
        QMutexLocker lock(&gate().mutex);
        if (gate().waiting.empty()) {
            --gate().running;
            return;
        }
        next = std::move(gate().waiting.front());
        gate().waiting.pop_front();
    }
    startDisplay(std::move(next));
}

void startDisplay(std::function<void()> job) {
    workPool()->start([job = std::move(job)] { runDisplay(job); }, int(WorkOrder::Display));
}

} // namespace

QThreadPool* workPool() {
    if (pool() == nullptr) {
        pool() = new QThreadPool();
        pool()->setObjectName(QStringLiteral("solvane work"));
        pool()->setMaxThreadCount(displayLimit() + 1);
        // Where thread priorities are the system's own (Windows, macOS); on Linux a priority
        // other than the idle one changes nothing for a normal thread, hence the nice value.
        pool()->setThreadPriority(QThread::LowPriority);
        if (QCoreApplication* application = QCoreApplication::instance()) {
            // The event loop's end: what runs finishes before the application is taken down (a
            // picture decoded or a document laid out needs its fonts and plugins).
            QObject::connect(application, &QCoreApplication::aboutToQuit, [] {
                if (pool() != nullptr) {
                    pool()->waitForDone();
                }
            });
        }
        // As the global pool: the work still running ends before the application is gone.
        qAddPostRoutine([] {
            delete std::exchange(pool(), nullptr); // waits for what runs
        });
    }
    return pool();
}

namespace work_pool_detail {

void submit(std::function<void()> job, WorkOrder order) {
    if (order == WorkOrder::Prompt) {
        workPool()->start(
            [job = std::move(job)] {
                enterPoolThread();
                job();
            },
            int(WorkOrder::Prompt));
        return;
    }
    {
        QMutexLocker lock(&gate().mutex);
        if (gate().running >= displayLimit()) {
            gate().waiting.push_back(std::move(job));
            return;
        }
        ++gate().running;
    }
    startDisplay(std::move(job));
}

} // namespace work_pool_detail

void startOnWorkPool(std::function<void()> job, WorkOrder order) {
    work_pool_detail::submit(
        [job = std::move(job)] {
            try {
                job();
            } catch (...) {
                // Nobody waits for this job: what it throws goes with it.
            }
        },
        order);
}

} // namespace solvane
