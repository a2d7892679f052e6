#include "flutter_flow/guard.h"

#include <stdexcept>

namespace solvane {

QString currentExceptionText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString exceptionText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (...) {
        return currentExceptionText();
    }
}

namespace {

QCoro::Task<> runGuarded(QString operation, QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (const OwnerGone&) {
    } catch (...) {
        logLine(operation + QStringLiteral(": ") + currentExceptionText());
    }
}

} // namespace

void startGuarded(const QString& operation, QCoro::Task<> task) {
    // The returned task is dropped on purpose: a QCoro task that is still running when its
    // handle goes away frees itself when it finishes.
    runGuarded(operation, std::move(task));
}

} // namespace solvane
