/*
 * Checks how a player count becomes a badge on the application icon. badgedIconFor() chooses the
 * image and the counter value, and updateApplicationBadge() hands the finished icon to the
 * platform, where the fake records it.
 */
#include "app/ApplicationBadge.h"

#include <gtest/gtest.h>

#include <vector>

#include "FakePlatform.h"

namespace corvane {
namespace {

struct BadgeCase {
    int count;
    const char* badge;
    // Differs from the image at both ends: -1 is shown as 0, and 64 stays 64 although the image
    // only says over 40.
    int launcherCount;  // what a desktop's own counter shows
};

class BadgeImages : public ::testing::TestWithParam<BadgeCase> {};

TEST_P(BadgeImages, CountChoosesTheImage) {
    const BadgedIcon icon = badgedIconFor(GetParam().count);
    EXPECT_EQ(icon.iconResource, applicationIconResource);
    EXPECT_EQ(icon.badgeResource, GetParam().badge);
    EXPECT_EQ(icon.count, GetParam().launcherCount);
}

// The values lie on both sides of each change: no badge up to 0, a numbered image from 1 to 40,
// and one common image from 41.
INSTANTIATE_TEST_SUITE_P(Counts, BadgeImages,
                         ::testing::Values(BadgeCase{-1, "", 0}, BadgeCase{0, "", 0},
                                           BadgeCase{1, "badge1.gif", 1},
                                           BadgeCase{40, "badge40.gif", 40},
                                           BadgeCase{41, "badge_over_40.gif", 41},
                                           BadgeCase{64, "badge_over_40.gif", 64}));

TEST(ApplicationBadge, BadgeSitsInTheLowerRightAndIsSetAsTheIcon) {
    test::FakePlatform platform;
    updateApplicationBadge(platform, 12);
    // icons() answers a copy: keep it, a reference into it would dangle.
    const std::vector<BadgedIcon> icons = platform.icons();
    ASSERT_EQ(icons.size(), 1u);
    const BadgedIcon& icon = icons[0];
    EXPECT_EQ(icon.badgeResource, "badge12.gif");
    // The badge spans 78 to 125 across and 4 to 52 in height.
    EXPECT_EQ(icon.badgeX, 78);
    EXPECT_EQ(icon.badgeY, 4);
    EXPECT_EQ(icon.badgeWidth, 47);
    EXPECT_EQ(icon.badgeHeight, 48);
}

}  // namespace
}  // namespace corvane
