// The terminal clients as real processes (ctl, attach, bridge) against a served run over a
// real socket: long answers, a client whose input ends first, and ctl's exit statuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ServedRun.h"
#include "SpawnedProgram.h"
#include "TempDir.h"
#include "control/ControlProtocol.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using Program = test::SpawnedProgram;

// A client's output and exit status.
struct Ended {
    // Stays -1 until the process has been waited for, so a run that was never collected does not
    // look like success.
    int status = -1;
    std::string out;
    std::string err;
};

class ControlClientsTest : public ::testing::Test {
  protected:
    // Builds MODE --socket PATH [--json] main REST, runs it to its end and collects the result. A
    // leading "--json" in args is moved before the NAME: {"--json", "maps"} becomes "ctl --socket
    // PATH --json main maps". Anywhere else it would stay among the request's own words.
    Ended client(const std::string& mode, const std::vector<std::string>& args,
                 const std::string& input = {}) {
        // Options before the NAME.
        std::vector<std::string> all{mode, "--socket", socket};
        auto rest = args.begin();
        if (rest != args.end() && *rest == "--json") all.push_back(*rest++);
        all.push_back("main");
        all.insert(all.end(), rest, args.end());
        Program program(CORVANE_HEADLESS_PATH, all, {});
        if (!input.empty()) program.press(input);
        // The input is closed even when nothing was written, so a client that reads it sees its
        // end. The output is read only after the wait, when the process can add no more to it.
        program.closeInput();
        Ended ended;
        ended.status = program.wait(30s);
        ended.out = program.out();
        ended.err = program.err();
        return ended;
    }
    Ended ctl(const std::vector<std::string>& args) { return client("ctl", args); }

    // 64 players whose names make the table a line of about 120 KB.
    void longTable() {
        served.onMain([](test::FakeRun& run) {
            // The names alone come to 64 * 1800 = 115,200 bytes, well past the limit of a request
            // line. The slots run from 0 to 63, so slot 63 is row 64 of a numbered listing.
            for (int slot = 0; slot < 64; ++slot) {
                run.table.push_back({std::to_string(slot), "0", "50",
                                     std::string(1800, static_cast<char>('a' + slot % 26)),
                                     "10.0.0." + std::to_string(slot + 1)});
            }
        });
    }

    std::size_t lines(const std::string& text) const {
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }

    // The order of these members matters, as they are initialised from top to bottom: the folder
    // must exist before served opens its socket there. They are destroyed in reverse, so served
    // goes before the temporary folder does.
    test::TempDir dir;
    std::string folder = dir.file("corvane");
    std::string socket = folder + "/main.sock";
    int made = ::mkdir(folder.c_str(), 0700);  // before the run serves in it
    test::ServedRun served{socket, "main", "/srv/main.corvanebrk"};
};

TEST_F(ControlClientsTest, AnswersLongerThanARequestMayHaveReachEveryClient) {
    longTable();
    served.onMain([](test::FakeRun& run) {
        for (int i = 0; i < 3000; ++i)
            run.maps.push_back("custom/obj_" + std::to_string(i) + "_stalingrad");
    });
    const Ended maps = ctl({"--json", "maps"});
    ASSERT_EQ(maps.status, 0) << maps.err;
    EXPECT_GT(maps.out.size(), kMaxControlLineBytes);
    // The last of the 3000 names is looked for, so an answer cut short anywhere would fail here.
    EXPECT_EQ(ctl({"maps"}).out.find("custom/obj_2999_stalingrad\n") != std::string::npos, true);

    const Ended players = ctl({"--json", "players"});
    ASSERT_EQ(players.status, 0) << players.err;
    EXPECT_GT(players.out.size(), 100'000u);
    EXPECT_EQ(lines(ctl({"players"}).out), 65u) << "a heading and 64 rows";

    // kick reads the table first.
    const Ended kick = ctl({"kick", "63"});
    EXPECT_EQ(kick.status, 0) << kick.err;
    std::vector<test::FakeRun::Call> calls;
    served.onMain([&](test::FakeRun& run) { calls = run.calls; });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, "kick");
    EXPECT_EQ(calls[0].argument, "63");

    // attach's !players lists the whole table.
    Program attach(CORVANE_HEADLESS_PATH, {"attach", "--socket", socket, "main"}, {});
    attach.type("!players");
    // The answer arrives some time after the line is typed, so the test polls for it. attach
    // prints the table to its error stream, and row 64 holds slot 63. Ending the input afterwards
    // detaches with status 0.
    EXPECT_TRUE(
        attach.until([&] { return attach.err().find("\n64: 63 | ") != std::string::npos; }, 30s))
        << attach.err();
    attach.closeInput();
    EXPECT_EQ(attach.wait(30s), 0) << attach.err();
}

TEST_F(ControlClientsTest, AnAnswerPastAMebibyteIsARefusalThatSaysWhy) {
    // 30000 names of 40 bytes are 1,200,000 bytes before any quotes or commas, more than the
    // 1,048,576 allowed. ctl must print the refusal to its error stream, nothing to its output,
    // and exit with 1.
    served.onMain([](test::FakeRun& run) { run.maps.assign(30000, std::string(40, 'm')); });
    const Ended maps = ctl({"maps"});
    EXPECT_EQ(maps.status, 1);
    EXPECT_THAT(maps.err, HasSubstr("longer than the 1048576 a line of the control protocol"));
    EXPECT_EQ(maps.out, "");
}

// echo REQUEST | corvane-headless bridge NAME
TEST_F(ControlClientsTest, ABridgeWhoseInputEndsRelaysEveryAnswerBeforeItEnds) {
    longTable();
    // The third request has no line feed and the input ends right after it. It must still be sent,
    // and its answer, the longest one, must be relayed whole before the bridge exits.
    const Ended bridge = client("bridge", {},
                                "{\"id\":1,\"request\":\"status\"}\n"
                                "{\"id\":2,\"request\":\"say\",\"args\":{\"text\":\"hi\"}}\n"
                                "{\"id\":3,\"request\":\"players\"}");
    EXPECT_EQ(bridge.status, 0) << bridge.err;
    std::vector<std::string> ids;
    std::size_t from = 0;
    // Only text closed by a line feed counts as an answer, so a last answer cut in the middle
    // would be missing from ids.
    for (auto end = bridge.out.find('\n'); end != std::string::npos;
         from = end + 1, end = bridge.out.find('\n', from)) {
        const auto message = decodeMessage(bridge.out.substr(from, end - from)).message;
        ASSERT_TRUE(message);
        EXPECT_TRUE(message->ok);
        ids.push_back(message->id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3"}));
    std::vector<test::FakeRun::Call> calls;
    served.onMain([&](test::FakeRun& run) { calls = run.calls; });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argument, "hi");
}

TEST_F(ControlClientsTest, CtlExitsTwoForAUsageErrorAndOneForARefusal) {
    served.onMain([](test::FakeRun& run) {
        run.table = {{" 3", "10", "40", "Bob", "10.0.0.7"}};
        run.answers["bots"] = CommandResult::refusal(CommandResult::Code::badValue,
                                                     "the number of bots cannot be negative");
    });
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // Words that are not a number in the right form fail in ctl itself with 2. A negative count of
    // bots is a whole number, so it goes to the run, which refuses it, and the status is 1. Slot 9
    // is well formed but not in the table, so ctl gives up after reading it. "3" finds the row
    // whose slot is " 3".
    const std::vector<Case> cases{
        {{"kick", "abc"}, 2, "kick needs a SLOT of the players table (a number), not abc"},
        {{"ban", "abc"}, 2, "ban needs a SLOT"},
        {{"kick", "3x"}, 2, "not 3x"},
        {{"kick", "-3"}, 2, "not -3"},
        {{"kick", ""}, 2, "kick needs a SLOT"},
        {{"bots", "abc"}, 2, "bots needs a number of bots, not abc"},
        {{"bots", "2.5"}, 2, "not 2.5"},
        {{"kick", "9"}, 1, "no player has the slot 9"},
        {{"bots", "-1"}, 1, "cannot be negative"},
        {{"kick", "3"}, 0, ""},
    };
    for (const Case& c : cases) {
        const Ended ended = ctl(c.args);
        EXPECT_EQ(ended.status, c.status) << c.args[0] << " " << c.args[1] << ": " << ended.err;
        EXPECT_THAT(ended.err, HasSubstr(c.says)) << c.args[0] << " " << c.args[1];
    }
    std::vector<test::FakeRun::Call> calls;
    served.onMain([&](test::FakeRun& run) { calls = run.calls; });
    ASSERT_EQ(calls.size(), 2u) << "only bots -1 and kick 3 reached the run";
    EXPECT_EQ(calls[0].command, "bots");
    EXPECT_EQ(calls[1].command, "kick");
}

}  // namespace
}  // namespace corvane
