// The clients' command lines, what they print, and what a line typed into attach asks for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frontends/headless/clients/ClientCommandLine.h"
#include "frontends/headless/clients/ControlClients.h"

namespace corvane::headless {
namespace {

using ::testing::HasSubstr;

// One row of the table below: the words typed after the program's name, and what the parser must
// make of them. For modes other than ctl, the fields from kind onwards are filler, since the test
// stops before it reads them.
struct Parsed {
    std::vector<std::string> args;
    ClientMode mode;
    std::string name;
    RequestKind kind;
    std::string text;  // the request's text, or the slot of kick and ban
    long long count;
    bool flag;  // --json, or quit's --wait
};

class ClientCommandLineTest : public ::testing::TestWithParam<Parsed> {};

// Runs one row through parseClientCommandLine. The ASSERT comes first because commandLine is empty
// on a usage error, and the next line dereferences it.
TEST_P(ClientCommandLineTest, Parses) {
    const Parsed& p = GetParam();
    const auto parsed = parseClientCommandLine(p.args);
    ASSERT_TRUE(parsed.commandLine) << parsed.error;
    const ClientCommandLine& line = *parsed.commandLine;
    EXPECT_EQ(line.mode, p.mode);
    EXPECT_EQ(line.name, p.name);
    // attach, bridge and list are checked only by mode and name. The row for "list --json"
    // therefore says nothing about line.json, although its flag is false.
    if (p.mode != ClientMode::ctl) return;
    EXPECT_EQ(line.request.kind, p.kind);
    // kick and ban put their word in request.player.slot and not in request.text, so for "kick 3"
    // the "3" is looked for there.
    const bool byPlayer = p.kind == RequestKind::kick || p.kind == RequestKind::ban;
    EXPECT_EQ(byPlayer ? line.request.player.slot : line.request.text, p.text);
    EXPECT_EQ(line.request.count, p.count);
    // The flag has two readings. For quit it is compared with request.wait, for every other
    // request with line.json, so a row cannot check --json together with quit.
    EXPECT_EQ(p.kind == RequestKind::quit ? line.request.wait : line.json, p.flag);
}

// Position decides what --json means. Before the NAME it is an option, as in "ctl --json main
// status". After say it belongs to the message, so "say hello all --json" gives the text "hello
// all --json" and leaves json false. raw joins its words with single spaces in the same way.
INSTANTIATE_TEST_SUITE_P(
    Forms, ClientCommandLineTest,
    ::testing::Values(
        Parsed{{"ctl", "main", "players"},
               ClientMode::ctl,
               "main",
               RequestKind::players,
               "",
               0,
               false},
        Parsed{{"ctl", "--json", "main", "status"},
               ClientMode::ctl,
               "main",
               RequestKind::status,
               "",
               0,
               true},
        Parsed{{"ctl", "main", "say", "hello", "all", "--json"},
               ClientMode::ctl,
               "main",
               RequestKind::say,
               "hello all --json",
               0,
               false},
        Parsed{{"ctl", "main", "raw", "g_gametype", "4"},
               ClientMode::ctl,
               "main",
               RequestKind::raw,
               "g_gametype 4",
               0,
               false},
        Parsed{{"ctl", "main", "kick", "3"},
               ClientMode::ctl,
               "main",
               RequestKind::kick,
               "3",
               0,
               false},
        Parsed{{"ctl", "main", "ban", "12"},
               ClientMode::ctl,
               "main",
               RequestKind::ban,
               "12",
               0,
               false},
        Parsed{{"ctl", "main", "map", "obj/mp_palermo_obj"},
               ClientMode::ctl,
               "main",
               RequestKind::map,
               "obj/mp_palermo_obj",
               0,
               false},
        Parsed{
            {"ctl", "main", "bots", "4"}, ClientMode::ctl, "main", RequestKind::bots, "", 4, false},
        Parsed{{"ctl", "main", "restart"},
               ClientMode::ctl,
               "main",
               RequestKind::restart,
               "",
               0,
               false},
        Parsed{{"ctl", "main", "restart", "cancel"},
               ClientMode::ctl,
               "main",
               RequestKind::cancelRestart,
               "",
               0,
               false},
        Parsed{{"ctl", "main", "quit"}, ClientMode::ctl, "main", RequestKind::quit, "", 0, false},
        Parsed{{"ctl", "--socket", "/tmp/x.sock", "main", "quit", "--wait"},
               ClientMode::ctl,
               "main",
               RequestKind::quit,
               "",
               0,
               true},
        Parsed{
            {"attach", "main.1"}, ClientMode::attach, "main.1", RequestKind::hello, "", 0, false},
        Parsed{{"bridge", "--socket=/tmp/x.sock", "x"},
               ClientMode::bridge,
               "x",
               RequestKind::hello,
               "",
               0,
               false},
        Parsed{{"list", "--json"}, ClientMode::list, "", RequestKind::hello, "", 0, false}));

TEST(ClientCommandLineTest, UsageErrorsSayWhatIsWrong) {
    // Each pair is a command line and a part of its error. The parts quote the offending word
    // where the parser names it, such as "not four". The long socket path is 201 bytes, a slash
    // and 200 letters, which is past the 107 allowed.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"ctl"}, "needs the NAME"},
        {{"ctl", "main"}, "needs a REQUEST"},
        {{"ctl", "my server", "players"}, "NAME holds only"},
        {{"ctl", "main", "players", "all"}, "players takes no arguments"},
        {{"ctl", "main", "say"}, "say needs the text"},
        {{"ctl", "main", "kick"}, "kick needs one SLOT"},
        {{"ctl", "main", "kick", "1", "2"}, "kick needs one SLOT"},
        {{"ctl", "main", "bots", "four"}, "bots needs a number of bots, not four"},
        {{"ctl", "main", "quit", "--now"}, "quit takes only --wait"},
        {{"ctl", "main", "restart", "now"}, "restart takes nothing or \"cancel\""},
        {{"ctl", "main", "reboot"}, "unknown request reboot"},
        {{"ctl", "--socket"}, "--socket needs a path"},
        {{"ctl", "--socket", "/" + std::string(200, 'a'), "main", "status"}, "at most 107"},
        {{"ctl", "--verbose", "main", "status"}, "unknown option --verbose"},
        {{"attach", "--json", "main"}, "unknown option --json"},
        {{"attach", "main", "extra"}, "attach takes only a NAME"},
        {{"list", "main"}, "list takes no name"},
    };
    for (const auto& [args, error] : cases) {
        const auto parsed = parseClientCommandLine(args);
        // The last word labels a failure, so each row needs at least one argument.
        EXPECT_FALSE(parsed.commandLine) << args.back();
        EXPECT_THAT(parsed.error, HasSubstr(error)) << args.back();
    }
}

// A client's word counts only in first place. In "--game-folder ctl main.corvanebrk" the word ctl
// is the option's value, and in "main.corvanebrk ctl" it comes second, so neither is a client
// command. An empty list must give false and not be read.
TEST(ClientCommandLineTest, OnlyTheFirstWordNamesAClient) {
    EXPECT_TRUE(isClientCommand({"ctl", "main", "players"}));
    EXPECT_TRUE(isClientCommand({"list"}));
    EXPECT_FALSE(isClientCommand({"--game-folder", "ctl", "main.corvanebrk"}));
    EXPECT_FALSE(isClientCommand({"main.corvanebrk", "ctl"}));
    EXPECT_FALSE(isClientCommand({}));
}

// The fields are in the order slot, ping, score, name, address, which is not the order the tables
// print: Alice has ping 12 and score 4. The slots keep their leading space, which the tests below
// rely on.
const std::vector<PlayerRow> kListing{{" 1", "12", "4", "Alice", "10.0.0.1"},
                                      {" 2", "bot", "0", "Bot", "0.0.0.0"}};

// formatPlayers drops the space before a slot and pads each column to its widest cell plus two
// spaces, so "Alice" sets the width of NAME. formatNumberedPlayers keeps the slot as it is, hence
// the two spaces in "1:  1". The number in front is the row number that attach's !kick and !ban
// take.
TEST(ClientTextTest, PlayersAreATableForCtlAndNumberedRowsForAttach) {
    EXPECT_EQ(formatPlayers(kListing),
              "SLOT  NAME   SCORE  PING  ADDRESS\n"
              "1     Alice  4      12    10.0.0.1\n"
              "2     Bot    0      bot   0.0.0.0\n");
    EXPECT_EQ(formatNumberedPlayers(kListing),
              "1:  1 | Alice | 4 | 12 | 10.0.0.1\n"
              "2:  2 | Bot | 0 | bot | 0.0.0.0\n");
    EXPECT_EQ(formatPlayers({}), "no players in the last listing\n");
}

TEST(ClientTextTest, NoEscapeSequenceReachesTheTerminal) {
    EXPECT_EQ(terminalText("plain\ttext\n"), "plain\ttext\n");
    // Each control byte becomes exactly one "?": ESC, BEL, ESC, carriage return and DEL make five.
    // Tab and line feed pass, as the line above shows, and the printable rest of a sequence stays
    // as plain text.
    EXPECT_EQ(terminalText("\x1b]0;owned\x07\x1b[2J\r\x7f"), "?]0;owned??[2J??");
    // C1 controls as UTF-8 (CSI, NEL) are one "?" each; other UTF-8 stays.
    EXPECT_EQ(terminalText("\xc2\x9b"
                           "2J\xc2\x85 Caf\xc3\xa9 \xc2\xa9"),
              "?2J? Caf\xc3\xa9 \xc2\xa9");
    // A player chooses the name, so it may hold anything. The formatters turn its line feed into a
    // space, which terminalText alone would have kept, because a row must stay on one line. The
    // column width is that of the cleaned name, 14 characters.
    const std::vector<PlayerRow> sly{{"1", "5", "0", "\x1b[31mRed\nLine", "10.0.0.9"}};
    EXPECT_EQ(
        formatPlayers(sly),
        "SLOT  NAME           SCORE  PING  ADDRESS\n1     ?[31mRed Line  0      5     10.0.0.9\n");
    EXPECT_EQ(formatNumberedPlayers(sly), "1: 1 | ?[31mRed Line | 0 | 5 | 10.0.0.9\n");
}

TEST(ClientTextTest, StatusAndRunsReadAsLines) {
    // A run before the server's name and message leaves them out, and so do the lines.
    StatusReport status;
    status.phaseName = "running";
    status.status.phase = RunPhase::running;
    status.status.playerCount = 2;
    status.status.botCount = 1;
    status.status.listing = RunStatus::Listing::listed;
    status.status.restartCount = 2;
    // The order of the notices matters: the first is printed after "status:" and the second after
    // "server:". The map is left empty, so its line reads "(not listed yet)".
    status.notices = {"Running.", "Quiet."};
    EXPECT_EQ(formatStatus(status),
              "phase: running\nmap: (not listed yet)\nplayers: 2 player(s) and 1 bot(s)\n"
              "status: Running.\nserver: Quiet.\nrestarts: 2\n");
    // With both flags set, the name line comes first and the message line goes just before the
    // restarts. Both texts are cleaned like a player's name, so "Welcome\nall" stays on one line.
    status.namesServer = status.givesMessage = true;
    status.status.serverName = "Friday \x1b[31mNight";
    status.status.serverMessage = "Welcome\nall";
    EXPECT_EQ(formatStatus(status),
              "name: Friday ?[31mNight\nphase: running\nmap: (not listed yet)\n"
              "players: 2 player(s) and 1 bot(s)\nstatus: Running.\nserver: Quiet.\n"
              "message: Welcome all\nrestarts: 2\n");
    EXPECT_EQ(formatMaps({"obj/mp_palermo_obj", "dm/mohdm1"}), "obj/mp_palermo_obj\ndm/mohdm1\n");
    EXPECT_EQ(formatMaps({}), "(no maps)\n");
    const std::vector<ListedRun> runs{{"a", "running", "/srv/a.corvanebrk"},
                                      {"bb", "idle", "/srv/bb.corvanebrk"}};
    EXPECT_EQ(formatRuns(runs, false),
              "NAME  PHASE    DOCUMENT\na     running  /srv/a.corvanebrk\n"
              "bb    idle     /srv/bb.corvanebrk\n");
    // The JSON form is one object to a line with its keys in alphabetical order and no heading, so
    // a script can read it line by line. The empty list below prints nothing at all, not even the
    // heading, unlike formatMaps, which says "(no maps)".
    EXPECT_EQ(formatRuns(runs, true),
              "{\"document\":\"/srv/a.corvanebrk\",\"name\":\"a\",\"phase\":\"running\"}\n"
              "{\"document\":\"/srv/bb.corvanebrk\",\"name\":\"bb\",\"phase\":\"idle\"}\n");
    EXPECT_EQ(formatRuns({}, false), "");
}

// The first character chooses the meaning: "!" starts a command, "/" sends the rest as raw, and
// anything else is said to the players. Each line gives an AttachAction that holds a request to
// send, a text to show, or both.
TEST(ClientTextTest, AttachLinesWorkAsTheRunsOwnStandardInput) {
    struct Case {
        std::string line;
        // Empty when the line sends nothing and is answered on the spot, as for !help, an unknown
        // command or a row that does not exist.
        std::optional<RequestKind> kind;
        std::string text;
        PlayerId player;
        long long count;
        // A part of the text shown. Every string contains the empty one, so rows with "" here do
        // not check what is shown.
        std::string shown;
    };
    // !kick and !ban take a row number of the last listing, not a slot. "!kick 2" picks the second
    // row of kListing and sends its slot, name and address together, so that the run can tell
    // whether that slot still holds the same player. Row 3 is past the end and sends nothing.
    const std::vector<Case> cases{
        {"hello all", RequestKind::say, "hello all", {}, 0, ""},
        {"/g_gametype 4", RequestKind::raw, "g_gametype 4", {}, 0, ""},
        {"!players", RequestKind::players, "", {}, 0, ""},
        {"!kick 2", RequestKind::kick, "", {" 2", "Bot", "0.0.0.0"}, 0, ""},
        {"!ban 1", RequestKind::ban, "", {" 1", "Alice", "10.0.0.1"}, 0, ""},
        {"!kick 3", std::nullopt, "", {}, 0, "there is no row 3 (see !players)"},
        {"!map dm/mohdm1", RequestKind::map, "dm/mohdm1", {}, 0, ""},
        {"!bots 5", RequestKind::bots, "", {}, 5, ""},
        {"!restart", RequestKind::restart, "", {}, 0, ""},
        {"!restart cancel", RequestKind::cancelRestart, "", {}, 0, ""},
        {"!quit", RequestKind::quit, "", {}, 0, ""},
        {"!help", std::nullopt, "", {}, 0, "Ctrl+D or Ctrl+C detaches"},
        {"!frobnicate", std::nullopt, "", {}, 0, "unknown command"},
    };
    for (const Case& c : cases) {
        const AttachAction action = attachActionFor(c.line, kListing);
        EXPECT_THAT(action.show, HasSubstr(c.shown)) << c.line;
        // Must be an ASSERT, since the lines below dereference action.request whenever the row
        // expects a kind.
        ASSERT_EQ(action.request.has_value(), c.kind.has_value()) << c.line;
        if (!c.kind) continue;
        EXPECT_EQ(action.request->kind, *c.kind) << c.line;
        EXPECT_EQ(action.request->text, c.text) << c.line;
        EXPECT_EQ(action.request->player, c.player) << c.line;
        EXPECT_EQ(action.request->count, c.count) << c.line;
        EXPECT_FALSE(action.request->wait) << c.line;
    }
}

}  // namespace
}  // namespace corvane::headless
