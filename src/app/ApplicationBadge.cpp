/*
 * Turns a player count into an icon description and hands it to the platform.
 */
#include "app/ApplicationBadge.h"

#include <string>

namespace corvane {

BadgedIcon badgedIconFor(int count) {
    BadgedIcon icon;
    icon.iconResource = std::string(applicationIconResource);
    if (count <= 0) return icon;
    icon.count = count;
    // A count of 40 still gives badge40.gif; 41 gives badge_over_40.gif.
    icon.badgeResource =
        count > 40 ? std::string("badge_over_40.gif") : "badge" + std::to_string(count) + ".gif";
    icon.badgeX = 78;
    icon.badgeY = 4;
    icon.badgeWidth = 47;
    icon.badgeHeight = 48;
    return icon;
}

void updateApplicationBadge(Platform& platform, int count) {
    platform.setApplicationIcon(badgedIconFor(count));
}

}  // namespace corvane
