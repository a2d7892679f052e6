#pragma once

#include "flutter_flow/solvane_log.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace solvane {

// The text of the exception currently being handled ("unknown error" for non-standard ones).
QString currentExceptionText();
// The same for an exception kept for later (a coroutine cannot co_await inside a catch block).
QString exceptionText(const std::exception_ptr& error);

// Runs fn; any exception it throws is written as one log line "operation: error" and goes no
// further. UI handlers and background steps use it so nothing escapes into the event loop.
template <typename F> void guarded(const QString& operation, F&& fn) {
    try {
        std::forward<F>(fn)();
    } catch (...) {
        logLine(operation + QStringLiteral(": ") + currentExceptionText());
    }
}

// Lets an already started task run on by itself; an exception it throws is logged like
// guarded() does and never reaches the event loop. A task that ends with OwnerGone ends
// without a line: its owner went, which is no failure.
void startGuarded(const QString& operation, QCoro::Task<> task);

// The owner a widget gives its own waits (whileAlive(&lifetime_, ...)), declared as the widget's
// last member: it goes as soon as the widget's own destructor is done, before the QWidget part
// deletes the children. Deleting a child can end an awaited task (a request tied to the page is
// aborted), and with the widget itself as owner that outcome would resume the waiting coroutine
// into a half-destroyed widget.
using Lifetime = QObject;

// Raised at an owned wait (whileAlive) when the owner is destroyed before the awaited task ends.
class OwnerGone : public std::runtime_error {
public:
    OwnerGone()
        : std::runtime_error("the owner is gone") {}
};

namespace detail {

template <typename T> struct OwnedWait {
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Stored> value;
    std::exception_ptr error;
    bool ended = false;     // the task ended (value or error)
    bool ownerGone = false; // the owner went first
    std::coroutine_handle<> waiting;
    QMetaObject::Connection ownerWatch;

    // The first of the two events decides; the waiting coroutine resumes here, at once.
    void decide() {
        QObject::disconnect(ownerWatch);
        if (auto handle = std::exchange(waiting, {})) {
            handle.resume();
        }
    }
};

template <typename T> struct OwnedWaitAwaiter {
    std::shared_ptr<OwnedWait<T>> wait;

    bool await_ready() const noexcept { return wait->ended || wait->ownerGone; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { wait->waiting = handle; }
    T await_resume() {
        if (wait->ownerGone) {
            throw OwnerGone();
        }
        if (wait->error) {
            std::rethrow_exception(wait->error);
        }
        if constexpr (!std::is_void_v<T>) {
            return std::move(*wait->value);
        }
    }
};

// Awaits the task to its end, whatever became of the owner, and hands its outcome over.
template <typename T> QCoro::Task<> relayOutcome(std::shared_ptr<OwnedWait<T>> wait, QCoro::Task<T> task) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            wait->value.emplace(true);
        } else {
            T result = co_await std::move(task);
            wait->value.emplace(std::move(result));
        }
    } catch (...) {
        wait->error = std::current_exception();
    }
    wait->ended = true;
    if (!wait->ownerGone) {
        wait->decide();
    }
}

} // namespace detail

// Awaits an already started task on behalf of `owner` (a page, a dialog): the task's outcome,
// or OwnerGone raised at once, inside the owner's destruction, when the owner is destroyed
// first (an owner already gone raises it without waiting). So the coroutine that waits ends
// with its owner and frees what its frame holds, instead of staying suspended on work nobody
// will read, for ever when that work is still under way at exit. The task itself runs on to
// its end, on its own, and its outcome is dropped: work that must not be cut (a send that has
// started) is simply not awaited this way. Between the wait and startGuarded, a catch-all must
// let OwnerGone through.
template <typename T> QCoro::Task<T> whileAlive(QObject* owner, QCoro::Task<T> task) {
    auto wait = std::make_shared<detail::OwnedWait<T>>();
    const QPointer<QObject> guard(owner);
    if (guard) {
        std::weak_ptr<detail::OwnedWait<T>> weak = wait;
        wait->ownerWatch = QObject::connect(guard.data(), &QObject::destroyed, [weak] {
            if (auto w = weak.lock(); w && !w->ended) {
                w->ownerGone = true;
                w->decide();
            }
        });
    } else {
        wait->ownerGone = true;
    }
    detail::relayOutcome(wait, std::move(task));
    // A named awaiter: g++ 12 miscounts a shared_ptr held by a temporary inside co_await.
    detail::OwnedWaitAwaiter<T> outcome{wait};
    co_return co_await outcome;
}

} // namespace solvane
