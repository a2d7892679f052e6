#pragma once
// The threads of the application's own work off the UI thread. Every job of the program that
// runs away from the UI thread goes through runOnWorkPool or startOnWorkPool; a test fails the
// suite when code in app/, platform/ or the host hands work to a thread pool any other way.
//
// Not Qt's global pool: Qt's raster painting splits every fill taller than about a hundred
// lines across the global pool and the UI thread waits for the pieces, so a global pool busy
// with the program's jobs (finishing a 5 MB answer, a send's history, a document: tens to
// hundreds of milliseconds each) held each paint of the page until one of them was done.
//
// Two kinds of job. Display jobs (answer documents, pictures, files removed) run at most two at
// a time (one below four cores), so that the UI thread keeps a core and the font database's
// lock while sixteen documents are made. Prompt jobs (a send's start, an answer's finishing and
// the reading ahead of a long answer's blocks, files read for a prompt, a chat's rows) are what
// a user waits for: they go before every display job still waiting, and the pool keeps one
// thread more than display jobs may take, so a prompt job never waits for a document of seconds
// to be made (two long answers read ahead can take both threads below four cores for as long as
// their reading takes: half a second for 5 MB). Background jobs (an answer's
// table files, written after the answer is shown) are waited for by nobody on screen: they run
// one at a time, in the order they came, on a thread of their own below every other thread of
// the program (Linux: nice 15), so that their work and their waits on the disk hold neither a
// document nor a send. `waitForBackgroundJobs()` waits for them.
//
// The pool's threads run below the UI thread and Qt's painting (Linux: nice 5 from a thread's
// first job, as the streaming thread; elsewhere a low thread priority). A thread that a job
// starts, such as one of Qt's pool started by a large picture's conversion, inherits it.
// The pool's work is waited for when the event loop ends and when the application object goes.

#include <QFuture>
#include <QPromise>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

class QThreadPool;

namespace solvane {

// The pool itself: for waiting on it (tests, the end of the program), not for starting work.
QThreadPool* workPool();
// Waits until the background jobs handed over so far have ended.
void waitForBackgroundJobs();

enum class WorkOrder {
    Display,    // drawn or tidied: documents, pictures, files removed
    Prompt,     // a send's or an answer's steps, files read for a prompt, a chat's rows
    Background, // written after the fact for later: an answer's table files
};

namespace work_pool_detail {
// Hands `job` to the pool (it must not throw).
void submit(std::function<void()> job, WorkOrder order);
} // namespace work_pool_detail

// Runs `job` (no arguments) on the work pool; its result, or the exception it threw, arrives
// through the future.
template <typename Job> auto runOnWorkPool(Job job, WorkOrder order = WorkOrder::Prompt) {
    using Result = std::invoke_result_t<Job&>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    work_pool_detail::submit(
        [promise, job = std::move(job)]() mutable {
            try {
                if constexpr (std::is_void_v<Result>) {
                    job();
                } else {
                    promise->addResult(job());
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        },
        order);
    return future;
}

// Starts `job` on the work pool without anyone waiting for its end; what it throws is dropped.
void startOnWorkPool(std::function<void()> job, WorkOrder order = WorkOrder::Display);

} // namespace solvane
