// Open, Save, Save As, New and the requests to open a file, on real files.
#include "document/DocumentCommands.h"

#include <sys/stat.h>
#include <cerrno>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DiskFaults.h"
#include "DocumentTestFixture.h"
#include "IndependentPlist.h"
#include "ScopedEnv.h"
#include "app/CorvaneApp.h"
#include "common/AtomicFile.h"
#include "common/WebAddresses.h"
#include "maps/GameTypes.h"

namespace corvane {
namespace {

using test::PlistEntries;
using ::testing::ElementsAre;

// Every setting away from its default, lists included.
PlistEntries fillNonDefault(ServerSettings& settings, test::FakeDocumentParts& parts) {
    Controls& controls = settings.controls();
    PlistEntries expected{{"corvaneversion", std::string(build::versionString)}};
    // Counts the settings filled so far. It feeds the number values below, so two number settings
    // do not share a value and a mix-up between them shows.
    int n = 0;
    for (const auto& s : settingsTable()) {
        std::string value;
        switch (s.kind) {
            case SettingKind::text:
                value = std::string(s.key) + " – ünïcode \"&<>\"\nline 2";
                break;
            case SettingKind::number:
                // The player limit gets text that is not purely a number. The text has to survive
                // as "25abc", while the slider that belongs to it has to read 25 after loading.
                value = s.key == "maxPlayersLabel" ? "25abc" : std::to_string(100 + n);
                break;
            case SettingKind::flag:
                // Flips the default, whichever way it points, so a flag that the save or the load
                // forgets cannot match by luck.
                value = defaultText(s) == "1" ? "0" : "1";
                break;
            case SettingKind::index:
                value = "2";
                break;
            case SettingKind::list:
                // Lists have no single text. This leaves the whole loop pass, so no entry is
                // recorded for them here; both lists are filled and recorded after the loop.
                continue;
        }
        ++n;
        // A menu setting is set as a position on its control, the others from their text. The
        // position 2 matches the text "2" chosen above, which is what the document has to hold.
        if (s.kind == SettingKind::index) {
            controls.setInteger(s.outlet, 2);
        } else {
            settings.setFromText(s, value);
        }
        expected[std::string(s.key)] = value;
    }
    const std::vector<std::string> bans{"10.0.0.1", "192.168.1.20"};
    // The first map comes again at the end, so a rotation that dropped duplicates or sorted its
    // entries would no longer compare equal.
    const std::vector<std::string> maps{"obj/mp_bologna_obj", "dm/mohdm2", "obj/mp_bologna_obj"};
    parts.setBanList(bans);
    parts.setRotation(maps);
    parts.refreshSelectedTableTitle();
    expected["banList"] = bans;
    expected["selectedMaps"] = maps;
    return expected;
}

// Gives these tests their suite name and serves as the base of the parameterised suites below,
// which all use the same fixture.
class DocumentCommandsTest : public test::DocumentFixture {};

TEST_F(DocumentCommandsTest, RoundTripOfAFullyChangedDocument) {
    const PlistEntries expected = fillNonDefault(settings, parts);
    // The version, the two lists and the table's other settings make 53 entries. Adding a setting
    // that is not a list to the table changes this number, and it has to be raised here too.
    ASSERT_EQ(expected.size(), 53u);
    const std::string path = dir.file("full.corvanebrk");
    platform.answerAlerts({"Yes"});
    platform.answerSavePanels({path});
    docs().saveFile();
    EXPECT_THAT(platform.alertTitles(), ElementsAre());  // nothing was edited through actions
    ASSERT_EQ(docs().currentFileName(), path);
    EXPECT_FALSE(edited());

    // The file is first checked by a reader other than the program's own. A mistake made the same
    // way in writing and in reading would cancel out in the reload below and stay unseen.
    const auto readBack = test::pythonReadsSame(path, expected);
    EXPECT_TRUE(readBack.ok) << readBack.output;

    // Back to a new document, then the saved one again.
    std::map<std::string, int> integers;
    // The numbers are noted before New resets the settings. They are compared after the reload,
    // because a setting has both a text and a number and either could go wrong alone.
    for (const auto& s : settingsTable()) {
        if (s.kind != SettingKind::list) integers[std::string(s.key)] = settings.integer(s);
    }
    // New has to wipe the filled values first; otherwise the comparisons after the reload would
    // also pass if the load did nothing. The server name checked next proves that the reset took
    // place.
    docs().newFile();
    EXPECT_EQ(controls.text(outlet::serverName), "Mac OSX power server");
    docs().loadServerConfig(path);
    EXPECT_TRUE(platform.alerts().empty());
    EXPECT_FALSE(edited());
    for (const auto& s : settingsTable()) {
        if (s.kind == SettingKind::list) continue;
        EXPECT_EQ(settings.text(s), std::get<std::string>(expected.at(std::string(s.key))))
            << s.key;
        EXPECT_EQ(settings.integer(s), integers[std::string(s.key)]) << s.key;
    }
    EXPECT_EQ(controls.integer(outlet::setMaxPlayers), 25);
    EXPECT_EQ(controls.text(outlet::serverNameLabel), controls.text(outlet::serverName));
    EXPECT_EQ(parts.banList(), std::get<std::vector<std::string>>(expected.at("banList")));
    EXPECT_EQ(controls.text(outlet::bannedListString), "10.0.0.1 192.168.1.20");
    EXPECT_EQ(parts.rotation(), std::get<std::vector<std::string>>(expected.at("selectedMaps")));
    // The title counts entries, not distinct maps: the rotation has three entries although one map
    // is in it twice.
    EXPECT_EQ(controls.title(outlet::selectedMaps), "Maps in rotation (3)");
    EXPECT_EQ(controls.title(outlet::mainWindow), "full.corvanebrk");
    EXPECT_EQ(controls.text(outlet::representedFile), path);
    // Opened and not touched: nothing to ask.
    docs().newFile();
    EXPECT_TRUE(platform.alerts().empty());
}

// Loads a document whose switches are set against the controls that depend on them, then checks
// both the resulting state and the order of the recorded calls.
TEST_F(DocumentCommandsTest, OpenTakesOverInOrderAndRunsTheSwitchRulesAndPasswordCheck) {
    DocumentContents contents;
    contents.strings = {{"enableServMess", "0"},
                        {"isOnlineServer", "0"},
                        {"enableAutoKick", "1"},
                        {"setRconPass", "abc"}};
    contents.banList = std::vector<std::string>{"1.2.3.4"};
    contents.selectedMaps = std::vector<std::string>{"obj/mp_palermo_obj"};
    const std::string path = writeDocument("rules.corvanebrk", contents);
    docs().loadServerConfig(path);

    EXPECT_FALSE(controls.enabled(outlet::servMessText));
    EXPECT_FALSE(controls.enabled(outlet::setGameSpy));
    EXPECT_TRUE(controls.enabled(outlet::removeIPButton));
    EXPECT_THAT(parts.checkedPasswords, ElementsAre("abc"));
    // The online rule runs right after the online fields, the password check last.
    const auto at = [&](const std::string& call) {
        // Gives the position of the first such call in the record. A call that was never made gets
        // the size of the record, which is not less than any other position, so a missing call on
        // the left side fails the comparison.
        return std::find(parts.calls.begin(), parts.calls.end(), call) - parts.calls.begin();
    };
    EXPECT_LT(at("enableOnlineServerItems"), at("setBanList"));
    EXPECT_LT(at("setRotation"), at("refreshSelectedTableTitle"));
    EXPECT_EQ(parts.calls.back(), "checkRconPass");
}

TEST_F(DocumentCommandsTest, OpenWhileTheServerRunsShowsOnlyTheRefusal) {
    controls.setText(outlet::serverName, "changed");
    // The status text is all this test sets to stand for a running server, and the refusal below
    // follows from it.
    controls.setText(outlet::statusMessage, "The server is running.");
    docs().loadFile();
    EXPECT_THAT(platform.alertTitles(), ElementsAre("Cannot open this file"));
    EXPECT_EQ(platform.alerts()[0].request.message,
              "You cannot open a file while the server is running.");
    EXPECT_THAT(platform.openedUrls(), ElementsAre());
    // The refusal comes before the file panel, so the user is not asked to choose a file that
    // could not be opened anyway.
    EXPECT_TRUE(platform.openPanels().empty());
    EXPECT_EQ(platform.beeps(), 1);

    // The second way in, with a path given directly. The file does not exist, and a missing file
    // alone gives no alert, so the help page opened here shows that the running server is checked
    // before the path.
    platform.answerAlerts({"Online help"});
    docs().loadServerConfig(dir.file("x.corvanebrk"));
    EXPECT_THAT(platform.openedUrls(), ElementsAre(helpPageUrl(HelpTopic::fileClosed)));
}

TEST_F(DocumentCommandsTest, NothingThereOrAFolderStopsSilently) {
    ::mkdir(dir.file("folder.corvanebrk").c_str(), 0700);
    // A missing file, a folder and an empty path are all passed over without an alert or a beep,
    // unlike a file that is there but cannot be understood.
    for (const std::string& path :
         {dir.file("missing.corvanebrk"), dir.file("folder.corvanebrk"), std::string()}) {
        docs().loadServerConfig(path);
    }
    EXPECT_TRUE(platform.alerts().empty());
    EXPECT_EQ(platform.beeps(), 0);
    EXPECT_EQ(docs().currentFileName(), "");
    EXPECT_EQ(controls.title(outlet::mainWindow), "");
}

// One broken file. The name becomes part of the test's name, so it has to be unique and made of
// letters, digits or underscores.
struct DamagedInput {
    const char* name;
    std::string content;
};

class OpenDamaged : public DocumentCommandsTest,
                    public ::testing::WithParamInterface<DamagedInput> {};

TEST_P(OpenDamaged, ShowsTheAlertAndKeepsTheDocument) {
    const std::string good = writeDocument("good.corvanebrk", {{{"serverName", "Good"}}, {}, {}});
    docs().loadServerConfig(good);
    const std::string bad = dir.file("bad.corvanebrk");
    test::writeFile(bad, GetParam().content);
    // Forgets what the first load recorded, so the first alert and the opened pages checked below
    // belong to the damaged file.
    platform.clearRecords();
    platform.answerAlerts({"Online help"});

    docs().loadServerConfig(bad);
    EXPECT_THAT(platform.alertTitles(), ElementsAre("This file is damaged"));
    EXPECT_EQ(platform.alerts()[0].request.message, "The file cannot be opened.");
    EXPECT_THAT(platform.alerts()[0].request.buttons, ElementsAre("Cancel", "Online help"));
    EXPECT_THAT(platform.openedUrls(), ElementsAre(helpPageUrl(HelpTopic::fileDamaged)));
    // The good document stays in place as a whole: its path, its title and its values. The
    // truncated input already contains a serverName starting with "Bad", so a loader that applied
    // entries while still parsing would fail here.
    EXPECT_EQ(docs().currentFileName(), good);
    EXPECT_EQ(controls.title(outlet::mainWindow), "good.corvanebrk");
    EXPECT_EQ(controls.text(outlet::serverName), "Good");
}

INSTANTIATE_TEST_SUITE_P(
    Files, OpenDamaged,
    ::testing::Values(DamagedInput{"notAPlist", "just some text"},
                      DamagedInput{"arrayRoot",
                                   "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>"
                                   "<string>x</string></array></plist>"},
                      DamagedInput{"truncated",
                                   "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                   "<key>serverName</key><string>Bad"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentCommandsTest, AnUnreadableFileIsDamaged) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const std::string path = writeDocument("locked.corvanebrk", {});
    ::chmod(path.c_str(), 0);
    docs().loadServerConfig(path);
    // A file that exists but cannot be read gets the alert, while a path with nothing there is
    // passed over silently.
    EXPECT_THAT(platform.alertTitles(), ElementsAre("This file is damaged"));
}

TEST_F(DocumentCommandsTest, ControlCharactersAreLeftOutAndCarriageReturnsKeptForEveryReader) {
    using namespace std::string_literals;
    PlistEntries expected = fillNonDefault(settings, parts);
    // The literal is split after some escapes because a hexadecimal escape takes in every hex
    // digit that follows: \x01 directly before B would be read as \x01B. The s suffix makes a
    // string with its full length, so the zero byte does not end it early.
    controls.setText(outlet::serverName,
                     "A\x01"
                     "B\rC\x0b"
                     "D\tE\nF\x1b\x00G"s);
    // Here DEL and the two bytes of U+0085 are allowed, but the last three bytes are U+FFFE, which
    // XML does not permit. It is therefore left out although it is not a control character in the
    // usual sense.
    controls.setText(outlet::servMessText, "one\r\ntwo\x7f\xc2\x85\xef\xbf\xbe");
    parts.setRotation({"dm/mohdm1\x0c"});
    expected["serverName"] = "AB\rCD\tE\nFG"s;
    expected["servMessText"] = "one\r\ntwo\x7f\xc2\x85"s;  // DEL and C1 are XML characters
    expected["selectedMaps"] = std::vector<std::string>{"dm/mohdm1"};
    const std::string path = dir.file("controls.corvanebrk");
    platform.answerSavePanels({path});
    ASSERT_TRUE(docs().saveAsFile());
    // The six are \x01, \x0b, \x1b and \x00 in the server name, U+FFFE in the message and \x0c in
    // the map name. The count covers the whole document and is logged once, not once per setting.
    EXPECT_THAT(platform.logLines(),
                ElementsAre("6 control character(s) that a document cannot hold were left out of " +
                            path + "."));

    const auto independent = test::pythonReadsSame(path, expected);
    EXPECT_TRUE(independent.ok) << independent.output;
    // An XML parser turns a bare carriage return into a line feed while reading. It only survives
    // when written as a character reference, so the raw file is searched for that form.
    EXPECT_NE(test::readFile(path).find("AB&#13;CD"), std::string::npos);

    docs().loadServerConfig(path);
    EXPECT_EQ(controls.text(outlet::serverName), "AB\rCD\tE\nFG");
    EXPECT_EQ(controls.text(outlet::servMessText), "one\r\ntwo\x7f\xc2\x85");
}

TEST_F(DocumentCommandsTest, AFifoOrADeviceIsDamagedAndTheDocumentStays) {
    const std::string fifo = dir.file("pipe.corvanebrk");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    controls.setText(outlet::serverName, "kept");
    // Makes the changed name part of the document's current state before the loads, as the alert
    // list below has room for the two damage alerts and nothing else.
    docs().setDocumentCurrentState();
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero has no end. Reading
    // either like an ordinary file would hang this test instead of failing it.
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        docs().loadServerConfig(path);
    }
    EXPECT_THAT(platform.alertTitles(),
                ElementsAre("This file is damaged", "This file is damaged"));
    EXPECT_EQ(controls.text(outlet::serverName), "kept");
    EXPECT_EQ(docs().currentFileName(), "");
}

TEST_F(DocumentCommandsTest, WrongTypesLeaveTheirSettingsAndTheRestLoads) {
    controls.setText(outlet::serverLocation, "before");
    parts.setBanList({"9.9.9.9"});
    docs().setDocumentCurrentState();
    const std::string path = dir.file("types.corvanebrk");
    // The file is written by hand because it needs elements of the wrong type. It carries the
    // current version, so no version alert gets in the way of the check that there are no alerts.
    test::writeFile(path,
                    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                    "<key>corvaneversion</key><string>" +
                        std::string(build::versionString) +
                        "</string><key>serverLocation</key><array/>"
                        "<key>banList</key><dict/>"
                        "<key>netPortLabel</key><integer>4</integer>"
                        "<key>serverHours</key><string>nights</string></dict></plist>");
    docs().loadServerConfig(path);
    EXPECT_TRUE(platform.alerts().empty());
    EXPECT_EQ(controls.text(outlet::serverLocation), "before");
    EXPECT_EQ(parts.banList(), std::vector<std::string>{"9.9.9.9"});
    // An integer element is a wrong type as well: the 4 is not turned into the text "4", and the
    // port keeps the value it had before the load.
    EXPECT_EQ(controls.text(outlet::netPortLabel), "12203");
    EXPECT_EQ(controls.text(outlet::serverHours), "nights");
    EXPECT_EQ(docs().currentFileName(), path);
}

struct CheckBoxCase {
    std::string stored;
    int loaded;
};

class CheckBoxValues : public DocumentCommandsTest,
                       public ::testing::WithParamInterface<CheckBoxCase> {};

TEST_P(CheckBoxValues, OnlyTheTextOneSwitchesOn) {
    // Each text is loaded over a box that is off and over one that is on. With only one of them, a
    // load that left the box alone could pass for one that set it.
    for (const int before : {0, 1}) {
        controls.setInteger(outlet::setFriendlyFire, before);
        docs().loadServerConfig(
            writeDocument("box.corvanebrk", {{{"setFriendlyFire", GetParam().stored}}, {}, {}}));
        EXPECT_EQ(controls.integer(outlet::setFriendlyFire), GetParam().loaded)
            << "\"" << GetParam().stored << "\" over " << before;
    }
}

// The comparison is with the exact text, not with its number: " 1" and "1.0" would both count as
// one when parsed, yet they switch the box off, as the empty text does.
INSTANTIATE_TEST_SUITE_P(Values, CheckBoxValues,
                         ::testing::Values(CheckBoxCase{"1", 1}, CheckBoxCase{"0", 0},
                                           CheckBoxCase{"2", 0}, CheckBoxCase{"yes", 0},
                                           CheckBoxCase{" 1", 0}, CheckBoxCase{"1.0", 0},
                                           CheckBoxCase{"", 0}));

// A version of nullopt stands for a document without the version key, which is not the same as a
// key holding an empty text.
struct VersionCase {
    const char* name;
    std::optional<std::string> version;
    bool alerts;
};

class VersionAlert : public DocumentCommandsTest,
                     public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionAlert, AnyOtherVersionWarnsAndMarksTheDocument) {
    DocumentContents contents;
    contents.strings["corvaneversion"] = GetParam().version.value_or("");
    contents.strings["serverName"] = "Versioned";
    std::string path = writeDocument("v.corvanebrk", contents);
    // The contents above hold the version key even in this case, with an empty text from value_or.
    // To have no key at all, the file is written again by hand.
    if (!GetParam().version) {
        test::writeFile(path,
                        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                        "<key>serverName</key><string>Versioned</string></dict></plist>");
    }
    platform.answerAlerts({"Online help"});
    docs().loadServerConfig(path);

    EXPECT_EQ(controls.text(outlet::serverName), "Versioned");
    // The warning and the edited mark go together: a document from another version counts as
    // changed right after loading, though its settings have been taken over.
    EXPECT_EQ(edited(), GetParam().alerts);
    if (GetParam().alerts) {
        EXPECT_THAT(platform.alertTitles(),
                    ElementsAre("This file was saved with an older Corvane version"));
        EXPECT_EQ(platform.alerts()[0].request.message,
                  "Missing settings will be set to current values.");
        EXPECT_THAT(platform.openedUrls(), ElementsAre(helpPageUrl(HelpTopic::oldFile)));
        EXPECT_EQ(platform.beeps(), 1);
        // Untouched, it still asks to be saved in the current form.
        platform.clearRecords();
        platform.answerAlerts({"No"});
        // New asks about unsaved changes, which shows that the mark has an effect beyond the flag
        // itself.
        docs().newFile();
        EXPECT_THAT(platform.alertTitles(), ElementsAre("Server configuration changed"));
    } else {
        EXPECT_TRUE(platform.alerts().empty());
    }
}

// The versions are compared for equality, not for age. A newer one, and even the current one with
// a space behind it, give the same alert as an older one.
INSTANTIATE_TEST_SUITE_P(
    Versions, VersionAlert,
    ::testing::Values(VersionCase{"same", std::string(build::versionString), false},
                      VersionCase{"older", std::string("0.9"), true},
                      VersionCase{"newer", std::string("99.0.0"), true},
                      VersionCase{"sameWithSpace", std::string(build::versionString) + " ", true},
                      VersionCase{"missing", std::nullopt, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentCommandsTest, AMissingKeyLeavesItsSettingAsItWas) {
    controls.setText(outlet::botsLabel, "7");
    controls.setText(outlet::fragLimitLabel, "90");
    // The document names the frag limit but not the bots. The first is replaced, 90 by 60, and its
    // slider follows; the second stays at 7.
    docs().loadServerConfig(
        writeDocument("nobots.corvanebrk", {{{"fragLimitLabel", "60"}}, {}, {}}));
    EXPECT_EQ(controls.text(outlet::botsLabel), "7");
    EXPECT_EQ(controls.text(outlet::fragLimitLabel), "60");
    EXPECT_EQ(controls.integer(outlet::setFragLimit), 60);
}

// A document from before the restart settings, opened after one that turned restarts on:
// the restart settings fall back to their defaults (the server is not restarted by a
// setting the older document never had), while other missing keys keep their values.
TEST_F(DocumentCommandsTest, AnOlderDocumentGetsTheRestartDefaults) {
    DocumentContents restarting;
    restarting.strings = {{"restartOnCrash", "1"},
                          {"restartLimit", "3"},
                          {"restartWindow", "30"},
                          {"restartTimes", "05:00 17:30"}};
    docs().loadServerConfig(writeDocument("restarting.corvanebrk", restarting));
    // Confirms that the restart settings really are on. Otherwise the defaults found after the
    // second load might just be values that never changed.
    ASSERT_TRUE(settings.flag("restartOnCrash"));
    ASSERT_EQ(settings.text("restartTimes"), "05:00 17:30");
    // Changed between the two loads, so the 7 found later can come neither from a default nor from
    // either document.
    controls.setText(outlet::botsLabel, "7");

    const std::string old = dir.file("old.corvanebrk");
    test::writeFile(old,
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                    "<key>corvaneversion</key><string>0.9</string>"
                    "<key>serverName</key><string>Old server</string>"
                    "<key>fragLimitLabel</key><string>60</string></dict></plist>\n");
    platform.answerAlerts({"OK"});
    docs().loadServerConfig(old);

    EXPECT_EQ(controls.text(outlet::serverName), "Old server");
    // The four defaults differ from the first document's 1, 3, 30 and two times, so a value left
    // over from it would show in any of these lines.
    EXPECT_EQ(settings.text("restartOnCrash"), "0");
    EXPECT_EQ(settings.text("restartLimit"), "5");
    EXPECT_EQ(settings.text("restartWindow"), "10");
    EXPECT_EQ(settings.text("restartTimes"), "");
    EXPECT_EQ(controls.text(outlet::botsLabel), "7");
    EXPECT_TRUE(edited());

    // Saved again, it holds the four keys.
    platform.answerSavePanels({dir.file("resaved.corvanebrk")});
    // Passing true asks for a file name even though the document already has one, so the result
    // goes to the new path and the old file is not the one written.
    ASSERT_TRUE(docs().saveServerConfig(true));
    const auto contents = readDocumentFile(dir.file("resaved.corvanebrk"));
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->strings.at("restartOnCrash"), "0");
    EXPECT_EQ(contents->strings.at("restartLimit"), "5");
    EXPECT_EQ(contents->strings.at("restartWindow"), "10");
    EXPECT_EQ(contents->strings.at("restartTimes"), "");
}

TEST_F(DocumentCommandsTest, ANumberWithTrailingTextKeepsItsTextAndItsSliderTheValue) {
    controls.setText(outlet::maxPlayersLabel, "25abc");
    controls.setInteger(outlet::setMaxPlayers, 25);
    platform.answerSavePanels({dir.file("n.corvanebrk")});
    ASSERT_TRUE(docs().saveServerConfig(true));
    EXPECT_NE(test::readFile(dir.file("n.corvanebrk")).find("<string>25abc</string>"),
              std::string::npos);
    // Moves both controls away from 25 so that the values checked at the end must come from the
    // file. The next two lines clear the edited state, so the load starts from an unchanged
    // document.
    controls.setText(outlet::maxPlayersLabel, "8");
    controls.setInteger(outlet::setMaxPlayers, 8);
    doc.setServerEdited(false);
    docs().setDocumentCurrentState();
    docs().loadServerConfig(dir.file("n.corvanebrk"));
    EXPECT_EQ(controls.text(outlet::maxPlayersLabel), "25abc");
    EXPECT_EQ(controls.integer(outlet::setMaxPlayers), 25);
}

struct ExtensionCase {
    std::string chosen;
    std::string saved;
};

class SaveAsExtension : public DocumentCommandsTest,
                        public ::testing::WithParamInterface<ExtensionCase> {};

// The path, the window title and the file on disk all have to agree on the final name, so the
// extension must be added before any of them is set.
TEST_P(SaveAsExtension, AppendsUnlessTheNameEndsInTheExactExtension) {
    platform.answerSavePanels({dir.file(GetParam().chosen)});
    ASSERT_TRUE(docs().saveServerConfig(true));
    EXPECT_EQ(docs().currentFileName(), dir.file(GetParam().saved));
    EXPECT_EQ(controls.title(outlet::mainWindow), GetParam().saved);
    struct stat st {};
    EXPECT_EQ(::stat(dir.file(GetParam().saved).c_str(), &st), 0);
}

// The extension counts only at the very end and in exactly this case. So "a.CORVANEBRK" gets a
// second one, and so does a name that has the extension in the middle or just the beginning of it.
INSTANTIATE_TEST_SUITE_P(Names, SaveAsExtension,
                         ::testing::Values(ExtensionCase{"a.corvanebrk", "a.corvanebrk"},
                                           ExtensionCase{"a", "a.corvanebrk"},
                                           ExtensionCase{"a.CORVANEBRK", "a.CORVANEBRK.corvanebrk"},
                                           ExtensionCase{"a.corvanebrk.bak",
                                                         "a.corvanebrk.bak.corvanebrk"},
                                           ExtensionCase{"a.corvane", "a.corvane.corvanebrk"}));

TEST_F(DocumentCommandsTest, SaveAsProposesTheUntitledNameInTheDocumentsFolder) {
    platform.answerSavePanels({dir.file("first.corvanebrk")});
    docs().saveFile();
    ASSERT_EQ(platform.savePanels().size(), 1u);
    EXPECT_EQ(platform.savePanels()[0].proposedName, "Untitled Server.corvanebrk");
    // An unnamed document has no folder yet, so the panel gets an empty start folder. After the
    // first save it gets the folder of the document.
    EXPECT_EQ(platform.savePanels()[0].startFolder, "");

    docs().saveFile();  // has a name: no panel
    EXPECT_EQ(platform.savePanels().size(), 1u);
    // No answer is queued for this panel, which counts as cancelling. The proposed name is the
    // untitled one even for a named document, and the document keeps its path.
    docs().saveAsFile();  // cancelled
    ASSERT_EQ(platform.savePanels().size(), 2u);
    EXPECT_EQ(platform.savePanels()[1].proposedName, "Untitled Server.corvanebrk");
    EXPECT_EQ(platform.savePanels()[1].startFolder, dir.path());
    EXPECT_EQ(docs().currentFileName(), dir.file("first.corvanebrk"));
}

TEST_F(DocumentCommandsTest, NewDocumentsArePrivateAndReplacedOnesKeepTheirMode) {
    platform.answerSavePanels({dir.file("private.corvanebrk"), dir.file("shared.corvanebrk")});
    ASSERT_TRUE(docs().saveServerConfig(true));
    struct stat st {};
    ::stat(dir.file("private.corvanebrk").c_str(), &st);
    // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type
    // that st_mode also holds. Without it the comparison could not match.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // The second target already exists with a mode other than the 0600 of a new document. Had the
    // save applied the mode for new files, the last check would find 0600 instead of 0644.
    test::writeFile(dir.file("shared.corvanebrk"), "old");
    ::chmod(dir.file("shared.corvanebrk").c_str(), 0644);
    ASSERT_TRUE(docs().saveServerConfig(true));
    ::stat(dir.file("shared.corvanebrk").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Base for tests that make file operations fail. The table of calls is shared by the whole
// process, so a copy is taken when the fixture is built and put back in TearDown; without that,
// the fault would carry over into later tests.
class SaveFailure : public DocumentCommandsTest {
  protected:
    void TearDown() override { atomicFileCalls() = saved; }
    AtomicFileCalls saved = atomicFileCalls();
};

TEST_F(SaveFailure, AWriteThatFailsHalfWayKeepsTheOldFileAndTellsTheAdministrator) {
    const std::string path = dir.file("kept.corvanebrk");
    platform.answerSavePanels({path});
    ASSERT_TRUE(docs().saveFile());
    const std::string before = test::readFile(path);
    controls.setText(outlet::serverName, "changed");
    doc.documentEdited();
    // Read after the edit, so it includes whatever the edit did to the title. A failed save must
    // leave exactly this title, just as it leaves the edited mark.
    const std::string title = controls.title(outlet::mainWindow);

    // The fault is set only after one good save, because the test needs an intact file whose bytes
    // can be compared afterwards.
    test::halfWriteThenDiskFull();
    platform.answerAlerts({"Online help"});
    EXPECT_FALSE(docs().saveServerConfig(false));

    EXPECT_EQ(test::readFile(path), before);
    EXPECT_THAT(platform.alertTitles(), ElementsAre("The file could not be saved"));
    // No bans were set in this test, and the message ends after the path. With bans it goes on to
    // list them, as the next test checks.
    EXPECT_EQ(platform.alerts()[0].request.message, "Corvane could not write " + path + ".");
    EXPECT_THAT(platform.alerts()[0].request.buttons, ElementsAre("OK", "Online help"));
    EXPECT_THAT(platform.openedUrls(), ElementsAre(helpPageUrl(HelpTopic::savingFiles)));
    EXPECT_EQ(platform.beeps(), 1);
    EXPECT_TRUE(edited());
    EXPECT_EQ(controls.title(outlet::mainWindow), title);
    // Only the document and no temporary file.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
        EXPECT_EQ(e.path().filename(), "kept.corvanebrk");
    }
    EXPECT_EQ(entries, 1);
}

// The one file in folder, which must be a kept-bans file of the document named.
std::string keptBansFileIn(const std::string& folder, const std::string& documentName) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    // A fatal gtest assertion can only be used in a function returning void. This one records the
    // failure and then returns an empty path, so names[0] is not read when the folder is empty.
    EXPECT_EQ(names.size(), 1u);
    if (names.size() != 1) return {};
    // documentName + ".bans-" + 8 digits + "-" + 6 digits + ".txt"
    const std::string& name = names[0];
    const std::string prefix = documentName + ".bans-";
    // The 19 characters after the prefix are 8 digits, a dash, 6 digits and the 4 of ".txt". The
    // length is tested first, and since && stops at the first false part, the dash is never looked
    // up past the end of a shorter name.
    bool matches = name.size() == prefix.size() + 19 && name.starts_with(prefix) &&
                   name.ends_with(".txt") && name[prefix.size() + 8] == '-';
    // Goes over the 15 characters between the prefix and ".txt". Position 8 is the dash, already
    // checked, and the others must be digits. Having matches in the condition keeps the loop from
    // indexing a name that failed the length test.
    for (std::size_t i = 0; matches && i < 15; ++i) {
        const char c = name[prefix.size() + i];
        matches = i == 8 || (c >= '0' && c <= '9');
    }
    EXPECT_TRUE(matches) << name;
    return folder + "/" + names[0];
}

TEST_F(SaveFailure, OnAFullDiskTheBansAreListedAndKeptBesideTheDocument) {
    const std::string path = dir.file("clan.corvanebrk");
    parts.setBanList({"10.0.0.1", "192.168.1.20"});
    platform.answerSavePanels({path});
    ASSERT_TRUE(docs().saveFile());
    const std::string before = test::readFile(path);
    // The third address is not in the file saved above. If the save fails it exists only in
    // memory, which is why it must turn up in the alert, in the kept file and on the error output.
    parts.setBanList({"10.0.0.1", "192.168.1.20", "10.0.0.9"});  // a ban made during a run
    doc.setServerEdited(true);

    // The document's write fails as a full disk does; the small file after it gets through.
    test::firstWriteDiskFull();
    platform.answerAlerts({"OK"});
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(docs().saveServerConfig(false));
    const std::string errors = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(test::readFile(path), before);
    // The helper requires the kept file to be alone in the folder, so the document goes first,
    // after its content has been compared. A leftover temporary file would also make the helper
    // fail.
    std::filesystem::remove(path);
    const std::string kept = keptBansFileIn(dir.path(), "clan.corvanebrk");
    // One line with the addresses in list order, separated by single spaces and ended by a line
    // feed. It is the same text that the alert and the error output show.
    EXPECT_EQ(test::readFile(kept), "10.0.0.1 192.168.1.20 10.0.0.9\n");
    ASSERT_THAT(platform.alertTitles(), ElementsAre("The file could not be saved"));
    EXPECT_EQ(platform.alerts()[0].request.message,
              "Corvane could not write " + path +
                  ".\n\nThe banned addresses, to enter again: 10.0.0.1 192.168.1.20 10.0.0.9\n"
                  "They were kept in " +
                  kept + ".");
    EXPECT_EQ(errors,
              "corvane: the banned addresses: 10.0.0.1 192.168.1.20 10.0.0.9\n"
              "corvane: they were kept in " +
                  kept + "\n");
    EXPECT_TRUE(edited());
}

// Permissions do not stop root, so the folder that fails is one replaced by a file.
TEST_F(SaveFailure, WhenTheDocumentsFolderFailsTheBansGoToTheStateFolder) {
    std::filesystem::create_directory(dir.file("documents"));
    const std::string path = dir.file("documents/clan.corvanebrk");
    parts.setBanList({"10.0.0.1"});
    platform.answerSavePanels({path});
    ASSERT_TRUE(docs().saveFile());
    const std::string before = test::readFile(path);
    // After these two lines the document's path leads through an ordinary file, so neither the
    // document nor a bans file beside it can be created. The saved document lives on under
    // "moved", where it is compared below.
    std::filesystem::rename(dir.file("documents"), dir.file("moved"));
    test::writeFile(dir.file("documents"), "not a folder");
    // Points the state folder into the temporary folder for the length of this test. Nothing here
    // creates it, so the save has to make "state/corvane" itself before it can keep the bans
    // there.
    test::ScopedEnv state{"XDG_STATE_HOME", dir.file("state")};

    platform.answerAlerts({"OK"});
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(docs().saveServerConfig(false));
    const std::string errors = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(test::readFile(dir.file("moved/clan.corvanebrk")), before);
    const std::string kept = keptBansFileIn(dir.file("state/corvane"), "clan.corvanebrk");
    EXPECT_EQ(test::readFile(kept), "10.0.0.1\n");
    ASSERT_EQ(platform.alerts().size(), 1u);
    EXPECT_THAT(platform.alerts()[0].request.message,
                ::testing::HasSubstr("to enter again: 10.0.0.1\nThey were kept in " + kept));
    EXPECT_THAT(errors, ::testing::HasSubstr("corvane: they were kept in " + kept));
}

TEST_F(SaveFailure, ANewNameIsKeptAfterAFailedWriteSoTheNextSaveUsesIt) {
    // Lets only the rename fail, the step that puts the finished file in place. errno is set as
    // the real call would set it.
    atomicFileCalls().rename = [](const char*, const char*) {
        errno = EACCES;
        return -1;
    };
    platform.answerSavePanels({dir.file("later")});
    EXPECT_FALSE(docs().saveFile());
    EXPECT_EQ(docs().currentFileName(), dir.file("later.corvanebrk"));
    // Puts the real calls back in the middle of the test so that the second save can succeed. The
    // single panel counted at the end shows that this save did not ask for a name again.
    atomicFileCalls() = saved;
    EXPECT_TRUE(docs().saveFile());
    EXPECT_EQ(platform.savePanels().size(), 1u);
}

TEST_F(DocumentCommandsTest, GameTypeIsStoredAsTheMenuPosition) {
    controls.setInteger(outlet::gameType, 2);
    platform.answerSavePanels({dir.file("gt.corvanebrk")});
    ASSERT_TRUE(docs().saveFile());
    // The search text includes the line feed and tab between key and value, so it depends on the
    // layout of the written file. The stored 2 is the position in the menu, not the tag that map
    // discovery uses.
    EXPECT_NE(
        test::readFile(dir.file("gt.corvanebrk")).find("<key>gameType</key>\n\t<string>2</string>"),
        std::string::npos)
        << test::readFile(dir.file("gt.corvanebrk"));
}

// The text in the document, the menu position before and after loading, and whether the load
// starts a search for maps.
struct GameTypeCase {
    std::string stored;
    int before;
    int after;
    bool discovers;
};

class OpenGameType : public DocumentCommandsTest,
                     public ::testing::WithParamInterface<GameTypeCase> {};

TEST_P(OpenGameType, SelectsTheEntryOrKeepsTheSelectionAndDiscoversOnChange) {
    controls.setInteger(outlet::gameType, GetParam().before);
    docs().loadServerConfig(
        writeDocument("g.corvanebrk", {{{"gameType", GetParam().stored}}, {}, {}}));
    EXPECT_EQ(controls.integer(outlet::gameType), GetParam().after);
    if (GetParam().discovers) {
        // Discovery is asked for with the tag of the new game type, not with its position. The
        // password check is still the last recorded call, so discovery must have been requested
        // before it.
        EXPECT_THAT(parts.discoveryTags, ElementsAre(gameTypeTag(GetParam().after)));
        EXPECT_EQ(parts.calls.back(), "checkRconPass");
    } else {
        EXPECT_TRUE(parts.discoveryTags.empty());
    }
}

// Reading stops at the first character that is not part of a number: "3 " gives 3, and "tdm" gives
// 0, which moves the menu from 3 to the first entry. 6 and -1 lie outside the menu and leave the
// selection alone. Loading 2 over 2 changes nothing, so no discovery starts.
INSTANTIATE_TEST_SUITE_P(
    Positions, OpenGameType,
    ::testing::Values(GameTypeCase{"5", 0, 5, true}, GameTypeCase{"2", 2, 2, false},
                      GameTypeCase{"3 ", 1, 3, true}, GameTypeCase{"6", 1, 1, false},
                      GameTypeCase{"-1", 4, 4, false}, GameTypeCase{"tdm", 3, 0, true}));

TEST_F(DocumentCommandsTest, NewSelectsTheFirstGameTypeThenItsRotationAndDiscovers) {
    controls.setInteger(outlet::gameType, 5);  // Liberation, tag 6
    // Fills the rotation for the game type selected at this point, so that New has to replace it
    // with the one for the first game type.
    parts.setDefaultRotation();
    controls.setText(outlet::serverName, "Old");
    platform.answerAlerts({"No"});
    docs().newFile();
    EXPECT_EQ(controls.integer(outlet::gameType), 0);
    // The fake's rotations are looked up by tag. The first menu entry has position 0 but tag 1,
    // and the discovery checked next uses that tag too.
    EXPECT_EQ(parts.rotation(), test::FakeDocumentParts::defaultRotationFor(1));
    EXPECT_THAT(parts.discoveryTags, ElementsAre(1));
    EXPECT_EQ(controls.text(outlet::serverName), "Mac OSX power server");
    EXPECT_FALSE(edited());
    EXPECT_EQ(controls.title(outlet::mainWindow), "Corvane Breakthrough");
    EXPECT_EQ(docs().currentFileName(), "");

    docs().newFile();  // already the first game type: no discovery
    EXPECT_THAT(parts.discoveryTags, ElementsAre(1));
}

struct AutoStartCase {
    std::string relative;
    bool autoStart;
};

class AutoStartPath : public DocumentCommandsTest,
                      public ::testing::WithParamInterface<AutoStartCase> {};

// The search covers the whole path, not only the file name, so a server.corvanebrk inside a folder
// called "autostart.corvanebrk.d" counts as well. The extension is part of what is searched for,
// which is why "autostart.corvane" does not match.
TEST_P(AutoStartPath, ContainsTheNameInLowerCase) {
    const std::string path = dir.file(GetParam().relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeDocument(GetParam().relative, {});
    // Starts from the opposite of the expected value, so the load has to set the flag in one case
    // and clear it in the other.
    docs().setAutoStartFile(!GetParam().autoStart);
    docs().loadServerConfig(path);
    EXPECT_EQ(docs().autoStartFile(), GetParam().autoStart);
}

INSTANTIATE_TEST_SUITE_P(Paths, AutoStartPath,
                         ::testing::Values(AutoStartCase{"AutoStart.corvanebrk", true},
                                           AutoStartCase{"autostart.corvanebrk", true},
                                           AutoStartCase{"my-AUTOSTART.corvanebrk", true},
                                           AutoStartCase{"autostart.corvanebrk.d/server.corvanebrk",
                                                         true},
                                           AutoStartCase{"auto start.corvanebrk", false},
                                           AutoStartCase{"autostart.corvane", false},
                                           AutoStartCase{"server.corvanebrk", false}));

TEST_F(DocumentCommandsTest, ARequestBeforeStartUpFinishedWaitsForStartUp) {
    const std::string path = writeDocument("early.corvanebrk", {{{"serverName", "Early"}}, {}, {}});
    docs().setAppLaunchFinished(false);
    // The request is accepted with true although nothing is loaded yet. The path is remembered
    // until openRequestedFile runs.
    EXPECT_TRUE(docs().applicationOpenFile(path));
    EXPECT_EQ(controls.text(outlet::serverName), "Mac OSX power server");
    docs().openRequestedFile();
    EXPECT_EQ(controls.text(outlet::serverName), "Early");
    // The request is used up: start-up's turn again neither loads nor asks anything.
    ASSERT_EQ(writeDocument("early.corvanebrk", {{{"serverName", "Later"}}, {}, {}}), path);
    platform.clearRecords();
    docs().openRequestedFile();
    EXPECT_EQ(controls.text(outlet::serverName), "Early");
    EXPECT_TRUE(platform.alerts().empty());

    docs().setAppLaunchFinished(true);
    // Once start-up is over a request is handled at once. Even a missing file is answered with
    // true, and the open document stays as it is.
    EXPECT_TRUE(docs().applicationOpenFile(dir.file("missing.corvanebrk")));
    EXPECT_EQ(docs().currentFileName(), path);
}

TEST_F(DocumentCommandsTest, TheOpenPanelAsksForOneDocumentInTheCurrentFolder) {
    const std::string path = writeDocument("here.corvanebrk", {});
    // The second panel is answered with nullopt, which stands for cancelling, so the document from
    // the first one must still be open at the end.
    platform.answerOpenPanels({path, std::nullopt});
    docs().loadFile();
    docs().loadFile();
    ASSERT_EQ(platform.openPanels().size(), 2u);
    EXPECT_EQ(platform.openPanels()[0].fileType, "corvanebrk");
    EXPECT_FALSE(platform.openPanels()[0].foldersOnly);
    EXPECT_EQ(platform.openPanels()[0].startFolder, "");
    EXPECT_EQ(platform.openPanels()[1].startFolder, dir.path());
    EXPECT_EQ(docs().currentFileName(), path);
}

TEST_F(DocumentCommandsTest, OpenedAndSavedDocumentsBecomeRecent) {
    const std::string a = writeDocument("a.corvanebrk", {});
    docs().loadServerConfig(a);
    platform.answerSavePanels({dir.file("b.corvanebrk")});
    docs().saveAsFile();
    docs().loadServerConfig(a);
    // The newest document comes first. Opening the first one again moves it to the front instead
    // of listing it twice, so three uses leave two entries.
    EXPECT_THAT(docs().recentDocuments().list(), ElementsAre(a, dir.file("b.corvanebrk")));
    // The list is also stored in the preferences, one path per line in the same order.
    EXPECT_EQ(preferences.get("recentDocuments"), a + "\n" + dir.file("b.corvanebrk"));
}

}  // namespace
}  // namespace corvane
