#pragma once

#include "flutter_flow/solvane_log.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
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
// guarded() does and never reaches the event loop.
void startGuarded(const QString& operation, QCoro::Task<> task);

} // namespace solvane
