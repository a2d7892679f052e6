#include "flutter_flow/work_pool.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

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

// Lowers the calling thread alone to `nice` (Linux keeps one nice value per thread); never
// raised back when the whole program already runs lower.
void lowerThisThread([[maybe_unused]] int nice) {
#ifdef Q_OS_LINUX
    const auto self = static_cast<id_t>(gettid());
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, self);
    if (errno == 0 && current < nice) {
        setpriority(PRIO_PROCESS, self, nice);
    }
#endif
}

// Background jobs: one at a time, in the order they came, on a thread of their own that runs
// below every other thread of the program, so that neither its waits on the disk nor its work
// take a thread or a core's share from a document or a send.
constexpr int kBackgroundNice = 15;

class BackgroundLane {
public:
    static BackgroundLane& instance() {
        static BackgroundLane lane;
        return lane;
    }
    void submit(std::function<void()> job) {
        QMutexLocker lock(&mutex_);
        jobs_.push_back(std::move(job));
        if (thread_ == nullptr) {
            thread_ = QThread::create([this] { run(); });
            thread_->setObjectName(QStringLiteral("solvane background"));
            thread_->start(QThread::LowestPriority);
        }
        ready_.wakeOne();
    }
    // Waits until every job handed over so far has ended.
    void waitForDone() {
        QMutexLocker lock(&mutex_);
        while (!jobs_.empty() || busy_) {
            idle_.wait(&mutex_);
        }
    }
    // Runs what is waiting, then ends the thread.
    void stop() {
        {
            QMutexLocker lock(&mutex_);
            stopping_ = true;
            ready_.wakeOne();
        }
        if (thread_ != nullptr) {
            thread_->wait();
            delete std::exchange(thread_, nullptr);
        }
    }

private:
    void run() {
        lowerThisThread(kBackgroundNice);
        QMutexLocker lock(&mutex_);
        while (true) {
            while (jobs_.empty() && !stopping_) {
                ready_.wait(&mutex_);
            }
            if (jobs_.empty()) {
                return;
            }
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            lock.unlock();
            job();
            lock.relock();
            busy_ = false;
            idle_.wakeAll();
        }
    }

    QMutex mutex_;
    QWaitCondition ready_;
    QWaitCondition idle_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    QThread* thread_ = nullptr;
};

void enterPoolThread() {
    thread_local bool entered = false;
    if (entered) {
        return;
    }
    entered = true;
    lowerThisThread(kPoolNice);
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
                BackgroundLane::instance().waitForDone();
            });
        }
        // As the global pool: the work still running ends before the application is gone.
        qAddPostRoutine([] {
            delete std::exchange(pool(), nullptr); // waits for what runs
            BackgroundLane::instance().stop();
        });
    }
    return pool();
}

void waitForBackgroundJobs() {
    BackgroundLane::instance().waitForDone();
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
    if (order == WorkOrder::Background) {
        workPool(); // the lane ends with the pool
        BackgroundLane::instance().submit(std::move(job));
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
