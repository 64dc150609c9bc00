/*
 * Checks the text that buildServerConfig makes from the settings and a few separate inputs, and
 * the list of settings whose value had to change to fit that text. A shared fixture fills in known
 * values; a test then changes a few of them and builds again. Two golden tests compare the whole
 * file, for an online and an offline server, while others look for particular lines or for the
 * keys of changed settings. The rest covers the notice made from those keys and the command line
 * that loads the file.
 */
#include "process/ServerConfig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/Text.h"
#include "model/Controls.h"
#include "settings/ServerSettings.h"
#include "settings/SettingsTable.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;

class ServerConfigTest : public ::testing::Test {
  protected:
    ServerConfigTest() {
        // Defaults go in first; applied later they would overwrite the values set below.
        settings.applyDefaults();
        set("serverName", "Normandy 24/7");
        set("adminName", "Jane Doe");
        set("adminEmail", "jane@example.org");
        set("serverLocation", "Caen, France");
        set("serverHours", "always");
        set("setRconPass", "hunter22");
        set("maxPlayersLabel", "24");
        set("maxPingLabel", "350");
        set("minPingLabel", "5");
        set("maxReconnectLabel", "3");
        set("onlineServer1", "master1.example.net");
        set("onlineServer2", "master2.example.net");
        set("onlineServer3", "");
        set("respawnTimeLabel", "12");
        set("joinTimeLabel", "20");
        set("spectateTimeLabel", "120");
        set("kickTimeLabel", "240");
        set("unmuteTimeLabel", "9");
        set("muteMessagesLabel", "6");
        set("fragLimitLabel", "40");
        set("timeLimitLabel", "25");
        set("roundLimitLabel", "7");
        set("captureLimitLabel", "4");
        set("teamKillWarn", "2");
        set("teamKillKick", "5");
        set("botsLabel", "3");
        set("gravityLabel", "640");
        // These do not go through set(): the build takes them beside the settings. The rotation is
        // separated by spaces, and its first entry also becomes the map line at the end of the
        // file.
        inputs.mapRotation = "obj/mp_palermo_obj dm/mohdm1";
        inputs.gameTypeTag = 4;
        inputs.siteHost = "www.corvane.org";
    }
    // The key must be one that findSetting knows, since its result is dereferenced at once.
    // Numbers and flags go in as text too.
    void set(std::string_view key, std::string_view value) {
        settings.setFromText(*findSetting(key), value);
    }

    // controls must stay declared before settings, which is built from it: members are initialised
    // in the order of their declaration.
    Controls controls;
    ServerSettings settings{controls};
    ServerConfigInputs inputs;
};

// The 18 lines before the master server block, the same online and offline. Text settings stand in
// quotes, numbers do not.
constexpr std::string_view head =
    "// Created by Corvane -Breakthrough-]\n"
    "// Corvane is free software; Medal of Honor is a trademark of its owner.\n"
    "// For more info visit www.corvane.org\n"
    "\n"
    "set developer 0\n"
    "seta sv_allowDownload 0\n"
    "seta sv_fps 20\n"
    "seta ui_dedicated 2\n"
    "set sv_hostname \"Normandy 24/7\"\n"
    "sets \"Admin\" \"Jane Doe\"\n"
    "sets \"Admin E-Mail\" \"jane@example.org\"\n"
    "sets \"Location\" \"Caen, France\"\n"
    "sets \"Hours\" \"always\"\n"
    "seta rconPassword \"hunter22\"\n"
    "set sv_maxclients 24\n"
    "seta sv_maxPing 350\n"
    "seta sv_minPing 5\n"
    "seta sv_reconnectlimit 3\n";

// The 26 lines after the master server block. One setting can feed two lines: the 120 of
// spectateTimeLabel stands in both g_inactivity and g_inactiveSpectate.
constexpr std::string_view tail =
    "seta g_respawnInterval 12\n"
    "seta g_allowjointime 20\n"
    "seta g_inactivity 120\n"
    "seta g_inactiveSpectate 120\n"
    "seta g_inactiveKick 240\n"
    "seta sv_flood_waitdelay 9\n"
    "seta sv_flood_persecond 6\n"
    "seta sv_pure 1\n"
    "set g_forceteamspectate 0\n"
    "seta g_teamdamage 1\n"
    "seta g_teamForceBalance 1\n"
    "set fraglimit 40\n"
    "set timelimit 25\n"
    "set roundlimit 7\n"
    "set capturelimit 4\n"
    "seta g_allowvote 0\n"
    "seta g_teamkillwarn 2\n"
    "seta g_teamkillkick 5\n"
    "set bot_minplayers 3\n"
    "set cheats 1\n"
    "set sv_gravity 640\n"
    "seta g_healthdrop 0\n"
    "seta g_realismmode 0\n"
    "set g_gametype 4\n"
    "seta sv_maplist \"obj/mp_palermo_obj dm/mohdm1\"\n"
    "map \"obj/mp_palermo_obj\"\n";

class ServerConfigGolden : public ServerConfigTest {
  protected:
    // Both golden tests call this before building, because the tail above holds the flipped
    // values.
    void flipFlags() {
        // Every flag away from its default, so a flag written from the wrong setting shows.
        set("setDiffMapVersion", "1");
        set("setSpectateOwn", "0");
        set("setFriendlyFire", "1");
        set("setForceBalance", "1");
        set("setAllowVoting", "0");
        set("setAllowCheating", "1");
        set("dropHealthPack", "0");
        set("enableRealism", "0");
    }
};

// The fixture gives addresses for the first two masters only, yet the lines for the third to the
// fifth are still written, with empty quotes.
TEST_F(ServerConfigGolden, OnlineServerHasTheSixLineMasterBlock) {
    flipFlags();
    set("isOnlineServer", "1");
    set("setGameSpy", "0");
    const std::string expected = std::string(head) +
                                 "seta sv_gamespy 0\n"
                                 "seta sv_master1 \"master1.example.net\"\n"
                                 "seta sv_master2 \"master2.example.net\"\n"
                                 "seta sv_master3 \"\"\n"
                                 "seta sv_master4 \"\"\n"
                                 "seta sv_master5 \"\"\n" +
                                 std::string(tail);
    EXPECT_EQ(buildServerConfig(settings, inputs).text, expected);
}

// Being offline overrules the settings: setGameSpy is on but sv_gamespy is 0, and the addresses
// from the fixture stay out. The block also ends at the third master line, two lines shorter than
// online.
TEST_F(ServerConfigGolden, OfflineServerHasFourEmptyMasterLines) {
    flipFlags();
    set("isOnlineServer", "0");
    set("setGameSpy", "1");
    const std::string expected = std::string(head) +
                                 "seta sv_gamespy 0\n"
                                 "seta sv_master1 \"\"\n"
                                 "seta sv_master2 \"\"\n"
                                 "seta sv_master3 \"\"\n" +
                                 std::string(tail);
    EXPECT_EQ(buildServerConfig(settings, inputs).text, expected);
}

TEST_F(ServerConfigTest, NumbersComeFromTheSlidersAndThePortOnlyFromTheCommandLine) {
    controls.setInteger(outlet::setMaxPlayers, 30);  // the slider, not the field's text
    const std::string file = buildServerConfig(settings, inputs).text;
    EXPECT_NE(file.find("set sv_maxclients 30\n"), std::string::npos);
    // The port travels as "+set net_port" on the command line, so neither the variable nor a port
    // number may turn up in the file.
    EXPECT_EQ(file.find("net_port"), std::string::npos);
    EXPECT_EQ(file.find("12203"), std::string::npos);
}

TEST_F(ServerConfigTest, EmptyRotationGivesEmptyQuotes) {
    inputs.mapRotation.clear();
    const std::string file = buildServerConfig(settings, inputs).text;
    // Both lines are written even without a map, and ends_with also pins them as the last two of
    // the file.
    EXPECT_TRUE(file.ends_with("seta sv_maplist \"\"\nmap \"\"\n")) << file;
}

TEST_F(ServerConfigTest, QuotedValuesCannotEndTheirQuotesOrTheirLine) {
    set("serverName", "Evil\"\nseta rconPassword \"owned\r\n");
    inputs.mapRotation = "dm/mohdm1\"\nquit";
    const std::string file = buildServerConfig(settings, inputs).text;
    // Quotes, line feeds and carriage returns are dropped and the text around them closes up, so
    // the would-be second rconPassword line stays inside the host name's quotes.
    EXPECT_NE(file.find("set sv_hostname \"Evilseta rconPassword owned\"\n"), std::string::npos);
    // The line break does not count as a gap between two maps: it is dropped, and "quit" joins the
    // name before it.
    EXPECT_NE(file.find("map \"dm/mohdm1quit\"\n"), std::string::npos);
    // That is 18 lines of head, 6 of the master block and 26 of tail; a line break let through
    // from a value would raise the count.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 50);  // the 50 lines of an online file
    EXPECT_EQ(file.find('\r'), std::string::npos);
}

struct AlteredCase {
    const char* key;
    const char* value;
    bool altered;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AlteredCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const AlteredCase& c, std::ostream* os) {
    *os << c.key << (c.altered ? " altered" : " as held");
}

// The parameter comes in through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class AlteredSettings : public ServerConfigTest,
                        public ::testing::WithParamInterface<AlteredCase> {};

// The keys name exactly the settings whose text the file changed, and only those.
TEST_P(AlteredSettings, NameTheSettingsWhoseValueTheFileChanged) {
    // The server is set online below so that the master lines are written; offline, the
    // onlineServer2 case would report nothing.
    const AlteredCase& c = GetParam();
    set("isOnlineServer", "1");
    set(c.key, c.value);
    const ServerConfig config = buildServerConfig(settings, inputs);
    if (c.altered) {
        // An exact match, so the fixture's other values must not be reported beside the key under
        // test.
        EXPECT_THAT(config.alteredSettings, ElementsAre(std::string_view(c.key)));
    } else {
        EXPECT_THAT(config.alteredSettings, ::testing::IsEmpty());
    }
    // The function that returns just the keys must agree with the full build for the same input.
    EXPECT_EQ(configAlteredSettings(settings, inputs), config.alteredSettings);
}

// A double quote, line feed or carriage return makes a value altered, even if nothing is left of
// it, as with "\r\n". The change of encoding does not count: the é of "Café" goes from two bytes
// to one, and adminName is still not listed.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlteredSettings,
    ::testing::Values(
        AlteredCase{"setRconPass", "pa\"ss", true}, AlteredCase{"serverName", "two\nlines", true},
        AlteredCase{"adminEmail", "cr\r", true}, AlteredCase{"serverHours", "\r\n", true},
        AlteredCase{"onlineServer2", "\"master\"", true},
        // Left alone: what the engine reads inside quotes as it is written.
        AlteredCase{"setRconPass", "pa'ss;quit // x /* y */", false},
        AlteredCase{"serverName", "tab\there", false}, AlteredCase{"serverLocation", "", false},
        AlteredCase{"adminName", "Caf\xc3\xa9", false},
        // Not quoted at all, so nothing of it is left out.
        AlteredCase{"servMessText", "say \"hi\"\nbye", false},
        AlteredCase{"restartTimes", "05:00\n", false}));

TEST_F(ServerConfigTest, AlteredSettingsComeInTheOrderOfTheFileEachOnce) {
    set("isOnlineServer", "1");
    set("setRconPass", "\"");
    set("serverName", "\n");
    inputs.mapRotation = "dm/mo\"hdm1 obj/x\"";  // changed on both of its lines
    const ServerConfig config = buildServerConfig(settings, inputs);
    // The password was set first, but sv_hostname precedes rconPassword in the file, so serverName
    // leads. selectedMaps is the key reported for inputs.mapRotation.
    EXPECT_THAT(config.alteredSettings, ElementsAre("serverName", "setRconPass", "selectedMaps"));
}

TEST_F(ServerConfigTest, MasterServersOfAnOfflineServerAreNotWrittenSoNotAltered) {
    set("isOnlineServer", "0");
    set("onlineServer1", "a\"b");
    // The quote in the address does not matter while the master lines are written empty; the same
    // value counts as soon as the server is online.
    EXPECT_THAT(configAlteredSettings(settings, inputs), ::testing::IsEmpty());
    set("isOnlineServer", "1");
    EXPECT_THAT(configAlteredSettings(settings, inputs), ElementsAre("onlineServer1"));
}

TEST_F(ServerConfigTest, TheNoticeNamesTheSettingsAndSaysWhy) {
    const std::vector<std::string_view> keys{"setRconPass", "selectedMaps"};
    EXPECT_EQ(configAlteredNotice(keys),
              "Settings changed on their way to the server: Remote console password "
              "(setRconPass), Map rotation (selectedMaps). Double quotes and line breaks cannot "
              "reach the server: they are left out of corvanebrk.cfg.");
    // No keys give an empty text, not a notice with an empty list.
    EXPECT_EQ(configAlteredNotice({}), "");
}

TEST_F(ServerConfigTest, TextIsIso88591WithQuestionMarksForTheRest) {
    set("serverName", "Caf\xc3\xa9 \xe2\x82\xac");  // "Café €"
    const std::string file = buildServerConfig(settings, inputs).text;
    // é is U+00E9 and fits in the single byte E9. The euro sign, U+20AC, does not fit and becomes
    // one question mark, not one for each of its three UTF-8 bytes.
    EXPECT_NE(file.find("set sv_hostname \"Caf\xe9 ?\"\n"), std::string::npos);
}

TEST(ServerCommandLine, EveryWordIsItsOwnArgumentOnlineAddsDedicated) {
    const ServerCommandLine offline = serverCommandLine("/games/moh", 12203, false);
    EXPECT_EQ(offline.launchPath, "/games/moh/mohaab_server");
    EXPECT_EQ(offline.workingDirectory, "/games/moh");
    EXPECT_THAT(offline.arguments,
                ElementsAre("+exec", "corvanebrk.cfg", "+set", "net_port", "12203"));
    const ServerCommandLine online = serverCommandLine("/games/moh", 12300, true);
    EXPECT_THAT(online.arguments, ElementsAre("+exec", "corvanebrk.cfg", "+set", "net_port",
                                              "12300", "+set", "dedicated", "2"));
    // Joined with single spaces, as older engines join them, they are the whole command line.
    EXPECT_EQ(join(online.arguments, " "),
              "+exec corvanebrk.cfg +set net_port 12300 +set dedicated 2");
    // The +exec argument names the file without a folder, while its path lies in main under the
    // game's folder.
    EXPECT_EQ(serverConfigPath("/games/moh"), "/games/moh/main/corvanebrk.cfg");
}

}  // namespace
}  // namespace corvane
