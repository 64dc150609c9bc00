// The live actions' own part of the management window: the map button follows the live map
// pop-up. What the actions send and mark is tested through the run API (RunApiTest).
#include "server/LiveActions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane {
namespace {

class LiveActionsTest : public ::testing::Test {
  protected:
    Controls controls;
    ServerSession session;
    std::vector<std::string> sent;
    LiveActions live{controls, session,
                     [this](const std::vector<std::string>& lines, const CommandSource&) {
                         sent.insert(sent.end(), lines.begin(), lines.end());
                     },
                     [](Duration, const std::function<void()>& then) { then(); }};
};

TEST_F(LiveActionsTest, TheMapButtonFollowsTheSelection) {
    controls.setItems(outlet::mapSelector, {"select a map...", "obj/mp_palermo_obj", "dm/mohdm1"});
    controls.setInteger(outlet::mapSelector, 2, Origin::user);
    live.changeMapButtonControl();
    EXPECT_TRUE(controls.enabled(outlet::mapSelectorButton));
    EXPECT_TRUE(controls.enabled(outlet::mapMenuItem));
    controls.setInteger(outlet::mapSelector, 0, Origin::user);
    live.changeMapButtonControl();
    EXPECT_FALSE(controls.enabled(outlet::mapSelectorButton));
    EXPECT_FALSE(controls.enabled(outlet::mapMenuItem));
    EXPECT_TRUE(sent.empty());  // following the pop-up sends nothing
}

}  // namespace
}  // namespace corvane
