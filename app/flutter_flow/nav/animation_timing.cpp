/*
 * Keeps one process-wide factor that stretches or shrinks interface delays; negative factors are
 * clamped to zero.
 */
#include "flutter_flow/nav/animation_timing.h"

#include <algorithm>
#include <cmath>

namespace solvane {

namespace {
double g_timeScale = 1.0;
}

double animationTimeScale() {
    return g_timeScale;
}

void setAnimationTimeScale(double factor) {
    g_timeScale = std::max(0.0, factor);
}

int scaledMilliseconds(std::chrono::milliseconds delay) {
    const double scaled = static_cast<double>(delay.count()) * g_timeScale;
    // E.g. 300 ms at factor 0.01 gives 3.
    return std::max(0, static_cast<int>(std::lround(scaled)));
}

} // namespace solvane
