#include "app/ApplicationBadge.h"

#include <gtest/gtest.h>

#include "FakePlatform.h"

namespace corvane {
namespace {

struct BadgeCase {
    int count;
    const char* badge;
};

class BadgeImages : public ::testing::TestWithParam<BadgeCase> {};

TEST_P(BadgeImages, CountChoosesTheImage) {
    const BadgedIcon icon = badgedIconFor(GetParam().count);
    EXPECT_EQ(icon.iconResource, applicationIconResource);
    EXPECT_EQ(icon.badgeResource, GetParam().badge);
}

INSTANTIATE_TEST_SUITE_P(Counts, BadgeImages,
                         ::testing::Values(BadgeCase{-1, ""}, BadgeCase{0, ""},
                                           BadgeCase{1, "badge1.gif"}, BadgeCase{40, "badge40.gif"},
                                           BadgeCase{41, "badge_over_40.gif"},
                                           BadgeCase{64, "badge_over_40.gif"}));

TEST(ApplicationBadge, BadgeSitsInTheLowerRightAndIsSetAsTheIcon) {
    test::FakePlatform platform;
    updateApplicationBadge(platform, 12);
    ASSERT_EQ(platform.icons().size(), 1u);
    const BadgedIcon icon = platform.icons()[0];  // a copy: icons() returns a temporary
    EXPECT_EQ(icon.badgeResource, "badge12.gif");
    EXPECT_EQ(icon.badgeX, 78);
    EXPECT_EQ(icon.badgeY, 4);
    EXPECT_EQ(icon.badgeWidth, 47);
    EXPECT_EQ(icon.badgeHeight, 48);
}

}  // namespace
}  // namespace corvane
