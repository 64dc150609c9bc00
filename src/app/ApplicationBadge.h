// The application icon with the number of players on the running server as a badge.
#pragma once

#include <string_view>

#include "common/Platform.h"

namespace corvane {

// The icon image among the program's resources (a PNG: the desktop has no use for .icns).
inline constexpr std::string_view applicationIconResource = "corvanebrk_app.png";

// The icon for a count: the badge "badge%d.gif" for 1 to 40, "badge_over_40.gif" above,
// none for 0 or less; in the lower right of the 128 by 128 canvas.
BadgedIcon badgedIconFor(int count);

// Redraws the application icon for the count.
void updateApplicationBadge(Platform& platform, int count);

}  // namespace corvane
