#include "frontends/headless/TimeScale.h"

#include <charconv>

namespace corvane::headless {

std::optional<double> parseTimeScale(std::string_view text) {
    double scale = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), scale);
    // The end check refuses trailing text: "10x" stops at the x.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // Negated so that NaN, which from_chars can read, fails as well.
    if (!(scale >= 1.0 && scale <= 10000.0)) return std::nullopt;
    return scale;
}

RunClocks runClocks(double scale) {
    RunClocks clocks;
    if (scale == 1.0) {
        clocks.steady = std::make_unique<RealClock>();
    } else {
        // However fast the clocks run, the server still reads its console once a frame (50 ms at
        // the engine's 20 frames a second): two lines never come closer than that.
        clocks.steady = std::make_unique<ScaledClock>(scale, std::chrono::milliseconds(50));
        clocks.wall = std::make_unique<ScaledWallClock>(scale);
    }
    return clocks;
}

}  // namespace corvane::headless
