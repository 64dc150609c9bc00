#include "run/RunPresentation.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

struct PlayersLineCase {
    RunStatus::Listing listing;
    int players;
    int bots;
    const char* line;
};

class PlayersLine : public ::testing::TestWithParam<PlayersLineCase> {};

TEST_P(PlayersLine, IsFormedFromTheListingAndReadBack) {
    const PlayersLineCase& c = GetParam();
    RunStatus status;
    status.listing = c.listing;
    status.playerCount = c.players;
    status.botCount = c.bots;
    EXPECT_EQ(playersLine(status), c.line);
    EXPECT_EQ(listingOfPlayersLine(c.line), c.listing);
}

// The counts of a listing that is still awaited are those of the run before; they show only
// once this run has listed.
INSTANTIATE_TEST_SUITE_P(Cases, PlayersLine,
                         ::testing::Values(PlayersLineCase{RunStatus::Listing::none, 3, 1, ""},
                                           PlayersLineCase{RunStatus::Listing::awaited, 3, 1,
                                                           "Please wait while the game starts..."},
                                           PlayersLineCase{RunStatus::Listing::listed, 0, 0,
                                                           "0 player(s) and 0 bot(s)"},
                                           PlayersLineCase{RunStatus::Listing::listed, 3, 1,
                                                           "3 player(s) and 1 bot(s)"}),
                         [](const ::testing::TestParamInfo<PlayersLineCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

// Only a complete listing counts: the counts a launch still waiting for its first listing
// holds are the last run's.
TEST(QuitQuestion, IsAskedWhileTheLastCompleteListingHadAnyoneOn) {
    struct Case {
        RunStatus::Listing listing;
        int players;
        bool asks;
    };
    for (const Case& c :
         {Case{RunStatus::Listing::listed, 3, true}, Case{RunStatus::Listing::listed, 1, true},
          Case{RunStatus::Listing::listed, 0, false}, Case{RunStatus::Listing::awaited, 3, false},
          Case{RunStatus::Listing::none, 3, false}}) {
        RunStatus status;
        status.listing = c.listing;
        status.playerCount = c.players;
        EXPECT_EQ(quitNeedsConfirmation(status), c.asks) << c.players;
    }
}

}  // namespace
}  // namespace corvane
