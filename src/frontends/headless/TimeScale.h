// CORVANE_TIME_SCALE: the headless program's clocks run this many times faster, for tests
// and demonstrations that cannot wait for a 30-second poll or a restart at 05:00. Main
// thread, at start-up.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "common/Clock.h"
#include "console/WallClock.h"

namespace corvane::headless {

inline constexpr const char* timeScaleVariable = "CORVANE_TIME_SCALE";

// The scale a text gives: a decimal number from 1 to 10000. Nothing otherwise.
std::optional<double> parseTimeScale(std::string_view text);

// The clocks of a run: real ones at scale 1, ScaledClock and ScaledWallClock otherwise.
struct RunClocks {
    std::unique_ptr<Clock> steady;
    std::unique_ptr<WallClock> wall;  // nullptr: the restart schedule keeps the system's
};
RunClocks runClocks(double scale);

}  // namespace corvane::headless
