#pragma once
// Waits for a task in a nested event loop and rethrows what it threw (QCoro 0.8's waitFor
// would never return from a task that ends with an exception).

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace solvane::testing {

template <typename T> T await(QCoro::Task<T> task) {
    std::exception_ptr error;
    auto guarded = [](QCoro::Task<T> inner, std::exception_ptr& err) -> QCoro::Task<std::optional<T>> {
        try {
            co_return co_await std::move(inner);
        } catch (...) {
            err = std::current_exception();
        }
        co_return std::nullopt;
    };
    std::optional<T> result = QCoro::waitFor(guarded(std::move(task), error));
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*result);
}

inline void await(QCoro::Task<void> task) {
    std::exception_ptr error;
    auto guarded = [](QCoro::Task<void> inner, std::exception_ptr& err) -> QCoro::Task<bool> {
        try {
            co_await std::move(inner);
        } catch (...) {
            err = std::current_exception();
        }
        co_return true;
    };
    QCoro::waitFor(guarded(std::move(task), error));
    if (error) {
        std::rethrow_exception(error);
    }
}

} // namespace solvane::testing
