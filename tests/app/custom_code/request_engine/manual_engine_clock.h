#pragma once
// A clock for the engine's waits that moves only when the test moves it: a wait ends when the
// clock has been moved past its end, in the order the waits end, each at its own time.

#include "custom_code/functions/openrouter_request.h"

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <vector>

namespace engine_test {

class ManualEngineClock : public solvane::EngineClock {
public:
    using ms = std::chrono::milliseconds;

    ManualEngineClock() { solvane::setEngineClock(this); }
    ~ManualEngineClock() override {
        solvane::setEngineClock(nullptr);
        // A test that stopped half-way leaves no coroutine suspended for good.
        while (!sleepers_.empty()) {
            advance(ms(1000));
        }
    }

    QCoro::Task<> sleepFor(ms duration) override { co_await Wake{this, now_ + duration}; }

    ms now() const { return now_; }
    std::size_t waiting() const { return sleepers_.size(); }

    // Moves the clock on by `step`, ending every wait that falls due on the way at its own time.
    void advance(ms step) {
        const ms target = now_ + step;
        for (;;) {
            auto due =
                std::min_element(sleepers_.begin(), sleepers_.end(), [](const Sleeper& a, const Sleeper& b) {
                    return a.due < b.due || (a.due == b.due && a.order < b.order);
                });
            if (due == sleepers_.end() || due->due > target) {
                break;
            }
            now_ = due->due;
            const std::coroutine_handle<> waiter = due->waiter;
            sleepers_.erase(due);
            waiter.resume();
        }
        now_ = target;
    }

private:
    struct Sleeper {
        ms due;
        unsigned long order;
        std::coroutine_handle<> waiter;
    };
    struct Wake {
        ManualEngineClock* clock;
        ms due;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) {
            clock->sleepers_.push_back(Sleeper{due, clock->next_++, waiter});
        }
        void await_resume() const noexcept {}
    };

    ms now_{0};
    unsigned long next_ = 0;
    std::vector<Sleeper> sleepers_;
};

} // namespace engine_test
