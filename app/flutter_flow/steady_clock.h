#pragma once

#include <QtGlobal>

#include <chrono>

namespace solvane {

// Now on the steady clock (CLOCK_MONOTONIC on Linux), in nanoseconds since its epoch: the time
// the benchmarks' step observers are told, the same on every thread and in perf's records.
inline qint64 steadyClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace solvane
