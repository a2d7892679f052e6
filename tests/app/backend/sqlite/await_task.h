#pragma once

// Blocking wait for a task in tests that also carries the task's exception back to the caller
// (QCoro::waitFor never returns when the awaited task throws).

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace store_test {

template <typename T>
QCoro::Task<void> captureResult(QCoro::Task<T> task, std::optional<T>& out, std::exception_ptr& error) {
    try {
        T value = co_await task;
        out.emplace(std::move(value));
    } catch (...) {
        error = std::current_exception();
    }
}

inline QCoro::Task<void> captureVoid(QCoro::Task<void> task, std::exception_ptr& error) {
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
}

template <typename T> T awaitTask(QCoro::Task<T>&& task) {
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(captureVoid(std::move(task), error));
        if (error) {
            std::rethrow_exception(error);
        }
    } else {
        std::optional<T> out;
        QCoro::waitFor(captureResult<T>(std::move(task), out, error));
        if (error) {
            std::rethrow_exception(error);
        }
        return std::move(*out);
    }
}

} // namespace store_test
