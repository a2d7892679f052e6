#pragma once

#include <chrono>

namespace solvane {

// Every page transition, animation and start-up delay of the interface runs through this
// factor, so tests can shrink seconds to milliseconds. 1.0 outside tests.
double animationTimeScale();
void setAnimationTimeScale(double factor);

// The delay in milliseconds after the factor, rounded; never negative.
int scaledMilliseconds(std::chrono::milliseconds delay);

} // namespace solvane
