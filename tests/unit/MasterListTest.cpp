/*
 * Checks the sign-on and sign-off requests sent to a master list over HTTP, and what the reply
 * does to the notice text and the stored id. The fixture points a real HTTP client at a local
 * server through an environment variable; a test sets a canned reply, makes the call, then reads
 * back the request target, the text field and the "serverID" preference. Two parameterized suites
 * repeat those steps over tables of awkward field values and awkward replies. The failure tests
 * build their own objects, since they need a silent or absent peer or another destination for the
 * reports. The last suite covers the two switches that decide whether signing on is wanted.
 */
#include "online/MasterList.h"

#include <gtest/gtest.h>

#include <chrono>

#include "LocalHttpServer.h"
#include "ScopedEnv.h"
#include "app/RunSupervisor.h"
#include "common/PreferenceStore.h"
#include "model/Controls.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

constexpr const char* submitPath = "/corvaneservers/submit.php";
// The leading line feed is part of the expected text, so two requests in a row leave two of these
// blocks back to back in the field.
constexpr const char* connecting = "\nConnecting to the main Corvane server... ";

std::string plistDict(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict>" +
           entries + "</dict></plist>\n";
}

// The reply carries an extra "value" entry to show that entries other than "success" and "id" do
// not disturb the outcome.
std::string accepted(const std::string& id) {
    return plistDict("<key>success</key><string>yes</string><key>id</key><string>" + id +
                     "</string><key>value</key><string>ignored</string>");
}

// Member order matters here: the server must be up before its address goes into the environment,
// and the controls, preferences and client must exist before the list that is given them.
// Destruction runs the other way, so the list goes first.
class MasterListTest : public ::testing::Test {
  protected:
    MasterListTest() {
        // Defaults go in first so that the values set below stand. The list member is already
        // built when this body runs, so these values reach a request only because they are read
        // when it is made.
        settings.applyDefaults();
        controls.setText(outlet::serverName, "My Server");
        controls.setText(outlet::adminName, "Jane");
        controls.setText(outlet::serverLocation, "Earth");
        settings.setFromText(*findSetting("netPortLabel"), "12203");
    }

    // The query that reached the list for the last request.
    std::string lastTarget() const {
        const auto all = server.targets();
        return all.empty() ? std::string() : all.back();
    }
    // "<unset>" keeps a missing entry apart from a stored empty string, which is what a refusal
    // leaves behind.
    std::string serverId() const { return preferences.get("serverID").value_or("<unset>"); }

    test::LocalHttpServer server;
    test::ScopedEnv address{"CORVANE_MASTER_LIST_ADDRESS", server.address()};
    Controls controls;
    ServerSettings settings{controls};
    MemoryPreferenceStore preferences;
    CurlHttpClient http{1s, 2s};
    MasterList list{controls, preferences, http};
};

TEST_F(MasterListTest, FirstSignOnSendsAnEmptyIdAndTheNextOneTheStoredId) {
    server.reply(submitPath, test::okReply(accepted("srv-42")));
    list.corvaneServerSignOn();
    // The whole target is compared, so the order of the parameters counts as well as their values.
    // The id is present but empty on a first sign-on, and the blank in "My Server" travels as %20.
    EXPECT_EQ(lastTarget(),
              "/corvaneservers/submit.php?mode=signon&id=&hostname=My%20Server&adminname=Jane"
              "&gametype=corvanebrk&location=Earth&netport=12203");
    EXPECT_EQ(serverId(), "srv-42");
    EXPECT_EQ(controls.text(outlet::theText), std::string(connecting) + "succesful!\n\n");

    list.corvaneServerSignOn();
    EXPECT_EQ(lastTarget(),
              "/corvaneservers/submit.php?mode=signon&id=srv-42&hostname=My%20Server"
              "&adminname=Jane&gametype=corvanebrk&location=Earth&netport=12203");
}

// The reply offers id 999 while 7 is stored, so finding 7 afterwards shows that a sign-off does
// not take over the id it is sent.
TEST_F(MasterListTest, AnAcceptedSignOffKeepsTheIdForTheNextLaunch) {
    preferences.set("serverID", "7");
    server.reply(submitPath, test::okReply(accepted("999")));
    list.corvaneServerSignOff();
    EXPECT_EQ(lastTarget(),
              "/corvaneservers/submit.php?mode=signoff&id=7&hostname=My%20Server&adminname=Jane"
              "&gametype=corvanebrk&location=Earth&netport=12203");
    EXPECT_EQ(serverId(), "7");
    EXPECT_EQ(controls.text(outlet::theText), std::string(connecting) + "succesful!\n\n");
}

TEST_F(MasterListTest, ARefusedSignOffEmptiesTheIdAndTheNextSignOnAsksForANewOne) {
    preferences.set("serverID", "7");
    server.reply(submitPath, test::okReply(plistDict("<key>success</key><string>no</string>")));
    list.corvaneServerSignOff();
    EXPECT_EQ(serverId(), "");
    list.corvaneServerSignOn();
    // The "&" straight after "id=" is what proves the id was sent empty.
    EXPECT_NE(lastTarget().find("mode=signon&id=&hostname="), std::string::npos) << lastTarget();
    // The canned refusal still answers the second request, so the field holds two failed attempts;
    // notices are appended, not replaced.
    EXPECT_EQ(controls.text(outlet::theText),
              std::string(connecting) + "failed!\n\n" + connecting + "failed!\n\n");
}

// The list was built before these changes, so a copy taken at construction would still send "My
// Server" and 12203.
TEST_F(MasterListTest, ValuesAreReadAtTheMomentOfTheRequest) {
    server.reply(submitPath, test::okReply(accepted("1")));
    controls.setText(outlet::serverName, "Renamed");
    settings.setFromText(*findSetting("netPortLabel"), "27960");
    list.corvaneServerSignOn();
    EXPECT_NE(lastTarget().find("&hostname=Renamed&"), std::string::npos) << lastTarget();
    EXPECT_NE(lastTarget().find("&netport=27960"), std::string::npos) << lastTarget();
}

// The name becomes the test's suffix, so it must be unique and made of characters GoogleTest
// allows there.
struct EscapeCase {
    const char* name;
    const char* value;    // UTF-8, as the field holds it
    const char* escaped;  // as it must reach the list
};

class MasterListEscapeTest : public MasterListTest,
                             public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(MasterListEscapeTest, EachValueIsOneQueryComponent) {
    const EscapeCase& c = GetParam();
    server.reply(submitPath, test::okReply(accepted("1")));
    controls.setText(outlet::serverName, c.value);
    controls.setText(outlet::adminName, c.value);
    controls.setText(outlet::serverLocation, c.value);
    // The stored id goes through the same escaping as the typed fields; without it, "A&id=123"
    // would add a second id parameter.
    preferences.set("serverID", c.value);
    list.corvaneServerSignOn();
    const std::string e = c.escaped;
    EXPECT_EQ(lastTarget(), "/corvaneservers/submit.php?mode=signon&id=" + e + "&hostname=" + e +
                                "&adminname=" + e + "&gametype=corvanebrk&location=" + e +
                                "&netport=12203");
}

// Text is turned into Latin-1 before escaping: the UTF-8 bytes C3 A9 become the single byte E9,
// sent as %E9. A character outside Latin-1 becomes one question mark however many bytes it had, so
// two three-byte characters give %3F%3F. "100%25" becomes "100%2525" because text that already
// looks escaped gets no special treatment. The invalid case splits its literal because "\xFFb"
// would be read as one longer hex escape.
INSTANTIATE_TEST_SUITE_P(
    Values, MasterListEscapeTest,
    ::testing::Values(EscapeCase{"blank", "Big Server", "Big%20Server"},
                      EscapeCase{"ampersandAndEquals", "A&id=123", "A%26id%3D123"},
                      EscapeCase{"plus", "a+b", "a%2Bb"},
                      EscapeCase{"hash", "#1 server", "%231%20server"},
                      EscapeCase{"percent", "100%25", "100%2525"},
                      EscapeCase{"questionAndSlash", "?x/y:z", "%3Fx%2Fy%3Az"},
                      EscapeCase{"unreservedKept", "Az09-._~", "Az09-._~"},
                      EscapeCase{"latin1", "Caf\xC3\xA9 M\xC3\xBCnchen", "Caf%E9%20M%FCnchen"},
                      EscapeCase{"beyondLatin1", "\xE6\x9D\xB1\xE4\xBA\xAC 1", "%3F%3F%201"},
                      EscapeCase{"invalidUtf8",
                                 "a\xFF"
                                 "b",
                                 "a%3Fb"},
                      EscapeCase{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReplyCase {
    const char* name;
    test::HttpReply reply;
    const char* notice;      // what follows the connecting line
    const char* idOnAfter;   // serverID after a sign-on that started with "old"
    const char* idOffAfter;  // serverID after a sign-off that started with "old"
};

class MasterListReplyTest : public MasterListTest,
                            public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(MasterListReplyTest, SignOnOutcome) {
    const ReplyCase& c = GetParam();
    // Starting from "old" makes the three results distinguishable: kept, replaced by "new", or
    // emptied.
    preferences.set("serverID", "old");
    server.reply(submitPath, c.reply);
    list.corvaneServerSignOn();
    EXPECT_EQ(controls.text(outlet::theText), std::string(connecting) + c.notice);
    EXPECT_EQ(serverId(), c.idOnAfter);
}

// Runs the same replies through sign-off, where an accepted reply leaves the id alone even if it
// carries a new one, while a refusal empties it as on sign-on.
TEST_P(MasterListReplyTest, SignOffOutcome) {
    const ReplyCase& c = GetParam();
    preferences.set("serverID", "old");
    server.reply(submitPath, c.reply);
    list.corvaneServerSignOff();
    EXPECT_EQ(controls.text(outlet::theText), std::string(connecting) + c.notice);
    EXPECT_EQ(serverId(), c.idOffAfter);
}

constexpr const char* ok = "succesful!\n\n";
constexpr const char* refused = "failed!\n\n";
constexpr const char* noReply = "no reply from the server!\n\n";

// A "success" entry other than the exact string "yes" is a refusal and empties the id; a reply
// without that entry, or not a dictionary at all, counts as no reply and keeps it. An accepted
// empty id is stored, but a missing or non-string one leaves "old". The 404 and 500 cases carry an
// acceptable body, so the status alone rules them out. The huge body starts with a valid answer
// and is sent in chunks, so its size is not announced up front. The garbage needs its explicit
// length of 11 because it starts with a zero byte.
INSTANTIATE_TEST_SUITE_P(
    Replies, MasterListReplyTest,
    ::testing::Values(
        ReplyCase{"acceptedWithId", test::okReply(accepted("new")), ok, "new", "old"},
        ReplyCase{"acceptedWithEmptyId", test::okReply(accepted("")), ok, "", "old"},
        ReplyCase{"acceptedWithoutId",
                  test::okReply(plistDict("<key>success</key><string>yes</string>")), ok, "old",
                  "old"},
        ReplyCase{"acceptedWithNonTextId",
                  test::okReply(plistDict(
                      "<key>success</key><string>yes</string><key>id</key><integer>5</integer>")),
                  ok, "old", "old"},
        ReplyCase{"refused", test::okReply(plistDict("<key>success</key><string>no</string>")),
                  refused, "", ""},
        ReplyCase{"yesInCapitals",
                  test::okReply(plistDict("<key>success</key><string>YES</string>")), refused, "",
                  ""},
        ReplyCase{"successOfAnotherType", test::okReply(plistDict("<key>success</key><true/>")),
                  refused, "", ""},
        ReplyCase{"noSuccessEntry", test::okReply(plistDict("<key>id</key><string>new</string>")),
                  noReply, "old", "old"},
        ReplyCase{"arrayRoot",
                  test::okReply("<?xml version=\"1.0\"?><plist version=\"1.0\"><array>"
                                "<string>success</string><string>yes</string></array></plist>"),
                  noReply, "old", "old"},
        ReplyCase{"html", test::okReply("<html><body><h1>It works!</h1></body></html>"), noReply,
                  "old", "old"},
        ReplyCase{"emptyBody", test::okReply(""), noReply, "old", "old"},
        ReplyCase{"garbage", test::okReply(std::string("\x00\xFF\x01garbage\x7F", 11)), noReply,
                  "old", "old"},
        ReplyCase{"notFound", test::statusReply(404, accepted("new")), noReply, "old", "old"},
        ReplyCase{"serverError", test::statusReply(500, accepted("new")), noReply, "old", "old"},
        ReplyCase{"hugeBody",
                  test::chunkedReply(accepted("new") + std::string(2 * maxHttpBodyBytes, ' ')),
                  noReply, "old", "old"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MasterListFailureTest, AListThatNeverAnswersIsNoReplyAfterTheTimeOut) {
    test::SilentListener silent;
    test::ScopedEnv address{"CORVANE_MASTER_LIST_ADDRESS", silent.address()};
    Controls controls;
    ServerSettings(controls).applyDefaults();
    MemoryPreferenceStore preferences;
    preferences.set("serverID", "kept");
    // Short limits keep the test quick; the 3 s bound below leaves slack for a slow machine while
    // still catching a call that hangs.
    CurlHttpClient http{200ms, 300ms};
    MasterList list{controls, preferences, http};
    const auto start = std::chrono::steady_clock::now();
    list.corvaneServerSignOn();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(controls.text(outlet::theText), std::string(connecting) + noReply);
    EXPECT_EQ(preferences.get("serverID"), "kept");
}

TEST(MasterListFailureTest, NothingListeningIsNoReply) {
    test::ScopedEnv address{"CORVANE_MASTER_LIST_ADDRESS",
                            "http://127.0.0.1:" + std::to_string(test::unusedLocalPort())};
    Controls controls;
    ServerSettings(controls).applyDefaults();
    MemoryPreferenceStore preferences;
    CurlHttpClient http{1s, 2s};
    MasterList list{controls, preferences, http};
    list.corvaneServerSignOff();
    EXPECT_EQ(controls.text(outlet::theText), std::string(connecting) + noReply);
    // No id was stored beforehand, and a failed request must not create one, not even an empty
    // string.
    EXPECT_EQ(preferences.get("serverID"), std::nullopt);
}

TEST(MasterListFailureTest, ReportsGoWhereTheCallerSays) {
    test::ScopedEnv address{"CORVANE_MASTER_LIST_ADDRESS",
                            "http://127.0.0.1:" + std::to_string(test::unusedLocalPort())};
    Controls controls;
    ServerSettings(controls).applyDefaults();
    MemoryPreferenceStore preferences;
    CurlHttpClient http{1s, 2s};
    std::string console;
    // The callback appends, so the check holds whether the report arrives in one piece or several.
    // With it in place the text field stays empty. The string is declared before the list because
    // the lambda holds a reference to it.
    MasterList list{controls, preferences, http,
                    [&console](std::string_view text) { console += text; }};
    list.corvaneServerSignOn();
    EXPECT_EQ(console, std::string(connecting) + noReply);
    EXPECT_EQ(controls.text(outlet::theText), "");
}

struct SwitchCase {
    int showInList;
    int online;
    bool used;
};

// The run signs on and off only when both switches are on.
class ShouldUseMasterListTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(ShouldUseMasterListTest, OnlyWhenBothSwitchesAreOn) {
    Controls controls;
    ServerSettings settings(controls);
    // The switches are set after the settings object is built, so the answer has to come from the
    // controls' current values.
    controls.setInteger(outlet::showInCorvaneServerList, GetParam().showInList);
    controls.setInteger(outlet::isOnlineServer, GetParam().online);
    EXPECT_EQ(signOnWanted(settings), GetParam().used);
}

// These are all four combinations of the two switches; only 1 and 1 gives true.
INSTANTIATE_TEST_SUITE_P(Switches, ShouldUseMasterListTest,
                         ::testing::Values(SwitchCase{1, 1, true}, SwitchCase{1, 0, false},
                                           SwitchCase{0, 1, false}, SwitchCase{0, 0, false}));

}  // namespace
}  // namespace corvane
