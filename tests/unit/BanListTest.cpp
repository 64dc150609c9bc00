/*
 * Checks how four typed octets become an entry of the ban list, and how that list stays in step
 * with the controls that show it. Parameterised and plain tests cover the free functions that
 * format, split, refuse and canonicalise address text. The editor tests share a fixture joining an
 * editor to controls and a fake platform: a test typically seeds the list, types octets or selects
 * rows, calls the editor, then compares entries, string form, table rows, selection, buttons,
 * beeps and alerts. The editor's callback sets a shared flag, which tells an edit from a list
 * merely loaded with setEntries.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <array>
#include <optional>
#include <string>

#include "FakePlatform.h"
#include "banlist/BanAddress.h"
#include "banlist/BanListEditor.h"
#include "common/WebAddresses.h"
#include "model/Controls.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct CandidateCase {
    std::array<std::string, 4> fields;
    std::string candidate;
};

class BanCandidateTest : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(BanCandidateTest, FormatsTheFieldsIntegerValuesOrRefusesThem) {
    EXPECT_EQ(banCandidate(GetParam().fields), GetParam().candidate);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, BanCandidateTest,
    ::testing::Values(CandidateCase{{"192", "168", "1", "20"}, "192.168.1.20"},
                      CandidateCase{{"10", "0", "0", "256"}, "0.0.0.0"},
                      CandidateCase{{"", "", "", ""}, "0.0.0.0"},
                      CandidateCase{{"-5", "1", "2", "3"}, "0.0.0.0"},
                      CandidateCase{{"abc", "1", "2", "3"}, "0.1.2.3"},
                      CandidateCase{{" 7", "+8", "9x", "010"}, "7.8.9.10"},
                      CandidateCase{{"99999999999", "1", "1", "1"}, "0.0.0.0"},
                      CandidateCase{{"1", "1", "1", "-99999999999"}, "0.0.0.0"},
                      CandidateCase{{"255", "255", "255", "255"}, "255.255.255.255"}));

TEST(BanAddressTest, RefusesLoopbackAnyAndBroadcast) {
    EXPECT_TRUE(isRefusedBanAddress("127.0.0.1"));
    EXPECT_TRUE(isRefusedBanAddress("0.0.0.0"));
    EXPECT_TRUE(isRefusedBanAddress("255.255.255.255"));
    EXPECT_FALSE(isRefusedBanAddress("127.0.0.2"));
}

// Entries are joined by single spaces. Reading back drops the empty pieces that doubled, leading
// or trailing spaces would make, so a lone space gives an empty list.
TEST(BanAddressTest, StringFormBothWays) {
    EXPECT_EQ(banListString({}), "");
    EXPECT_EQ(banListString({"10.0.0.1", "192.168.1.20"}), "10.0.0.1 192.168.1.20");
    EXPECT_THAT(banListFromString("1.2.3.4 5.6.7.8"), ElementsAre("1.2.3.4", "5.6.7.8"));
    EXPECT_THAT(banListFromString(""), IsEmpty());
    EXPECT_THAT(banListFromString("a  b "), ElementsAre("a", "b"));
    EXPECT_THAT(banListFromString(" "), IsEmpty());
    // Taken as they are: no validation, no de-duplication.
    EXPECT_THAT(banListFromString("x x 300.1.1.1"), ElementsAre("x", "x", "300.1.1.1"));
}

std::vector<std::string> addresses(int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        out.push_back("10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256));
    }
    return out;
}

class BanListEditorTest : public ::testing::Test {
  protected:
    // Fills the fields with the user as origin but does not call the editor; a test that needs the
    // Add button recomputed calls octetsEdited() itself.
    void type(const std::string& a, const std::string& b, const std::string& c,
              const std::string& d) {
        controls.setText(outlet::ipAddress1, a, Origin::user);
        controls.setText(outlet::ipAddress2, b, Origin::user);
        controls.setText(outlet::ipAddress3, c, Origin::user);
        controls.setText(outlet::ipAddress4, d, Origin::user);
    }
    // Reads the first column of the table the user sees, so a test can catch a table that has
    // drifted from entries(). at(0) throws on a row without columns, which fails the test.
    std::vector<std::string> tableRows() const {
        std::vector<std::string> out;
        for (const auto& row : controls.rows(outlet::bannedList)) out.push_back(row.at(0));
        return out;
    }

    // Add stays disabled while auto-kick is off, so the tests start with it on.
    void SetUp() override { controls.setInteger(outlet::enableAutoKick, 1); }

    test::FakePlatform platform;
    Controls controls;
    bool edited = false;
    // Declared last because it is built from controls and platform and its callback writes edited:
    // members are constructed in declaration order and destroyed in reverse.
    BanListEditor bans{controls, platform, [this] { edited = true; }};
};

TEST_F(BanListEditorTest, AddsTheTypedAddress) {
    // Turned off by hand, so that finding it on at the end proves addIP enabled it.
    controls.setEnabled(outlet::removeIPButton, false);
    type("192", "168", "1", "20");
    bans.addIP();
    EXPECT_THAT(bans.entries(), ElementsAre("192.168.1.20"));
    EXPECT_EQ(controls.text(outlet::bannedListString), "192.168.1.20");
    EXPECT_THAT(tableRows(), ElementsAre("192.168.1.20"));
    EXPECT_THAT(controls.selection(outlet::bannedList), ElementsAre(0));
    EXPECT_TRUE(controls.enabled(outlet::addIPButton));
    EXPECT_TRUE(controls.enabled(outlet::removeIPButton));
    EXPECT_TRUE(edited);
    EXPECT_EQ(platform.beeps(), 0);
}

// Rows 0 and 1 are selected beforehand; afterwards only row 2, the new entry, is.
TEST_F(BanListEditorTest, NewEntryReplacesTheSelection) {
    bans.setEntries({"1.1.1.1", "2.2.2.2"});
    controls.setSelection(outlet::bannedList, {0, 1}, Origin::user);
    type("3", "3", "3", "3");
    bans.addIP();
    EXPECT_THAT(controls.selection(outlet::bannedList), ElementsAre(2));
    EXPECT_EQ(controls.text(outlet::bannedListString), "1.1.1.1 2.2.2.2 3.3.3.3");
}

struct RefusalCase {
    std::array<std::string, 4> fields;
    std::string title;
};

// Takes its parameter through WithParamInterface because the fixture already derives from
// ::testing::Test; TestWithParam would bring in a second Test base.
class BanRefusalTest : public BanListEditorTest,
                       public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(BanRefusalTest, RefusesWithItsAlertAndChangesNothing) {
    bans.setEntries({"10.0.0.1"});
    const auto& f = GetParam().fields;
    type(f[0], f[1], f[2], f[3]);
    // The answer is in place before addIP, since the alert and the help page it opens are checked
    // as soon as that call returns.
    platform.answerAlerts({"Online help"});
    bans.addIP();
    // ASSERT rather than EXPECT: the next line indexes the first alert and must not run when there
    // is none.
    ASSERT_EQ(platform.alerts().size(), 1u);
    const AlertRequest alert = platform.alerts()[0].request;
    EXPECT_EQ(alert.title, GetParam().title);
    EXPECT_EQ(alert.message, "Please consult our online help.");
    EXPECT_THAT(alert.buttons, ElementsAre("OK", "Online help"));
    EXPECT_THAT(platform.openedUrls(), ElementsAre(helpPageUrl(HelpTopic::addIp)));
    EXPECT_EQ(platform.beeps(), 1);
    EXPECT_THAT(bans.entries(), ElementsAre("10.0.0.1"));
    EXPECT_EQ(controls.text(outlet::bannedListString), "10.0.0.1");
    // Also shows that setEntries above does not count as an edit.
    EXPECT_FALSE(edited);
    // The typed text stays for correction, unnormalised: "01" is still "01", though it was
    // compared as 1.
    EXPECT_EQ(controls.text(outlet::ipAddress1), f[0]);
    EXPECT_EQ(controls.text(outlet::ipAddress4), f[3]);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, BanRefusalTest,
    ::testing::Values(RefusalCase{{"10", "0", "0", "256"}, "This IP address can not be banned"},
                      RefusalCase{{"127", "0", "0", "1"}, "This IP address can not be banned"},
                      RefusalCase{{"", "", "", ""}, "This IP address can not be banned"},
                      RefusalCase{{"255", "255", "255", "255"},
                                  "This IP address can not be banned"},
                      RefusalCase{{"10", "0", "0", "01"}, "This IP address is already banned."}));

TEST_F(BanListEditorTest, FullListOnlyBeeps) {
    bans.setEntries(addresses(999));
    for (const auto& fields : std::vector<std::array<std::string, 4>>{
             {"8", "8", "8", "8"}, {"127", "0", "0", "1"}, {"10", "1", "0", "0"}}) {
        type(fields[0], fields[1], fields[2], fields[3]);
        bans.addIP();
    }
    EXPECT_EQ(platform.beeps(), 3);
    EXPECT_THAT(platform.alerts(), IsEmpty());
    EXPECT_EQ(bans.size(), 999u);
    EXPECT_FALSE(edited);
}

// The limit is 999 entries: 998 plus this one reaches it, and Add goes off at once rather than at
// the next attempt.
TEST_F(BanListEditorTest, TheNineHundredNinetyNinthEntryDisablesAdd) {
    bans.setEntries(addresses(998));
    type("8", "8", "8", "8");
    bans.addIP();
    EXPECT_EQ(bans.size(), 999u);
    EXPECT_FALSE(controls.enabled(outlet::addIPButton));
}

// The selection is given as 3 then 1 and both numbers refer to the rows before removal. Taking out
// B first and then using 3 unchanged would miss D, which has moved to row 2.
TEST_F(BanListEditorTest, RemovesTheSelectedRowsAsShown) {
    bans.setEntries({"A", "B", "C", "D"});
    controls.setSelection(outlet::bannedList, {3, 1}, Origin::user);
    bans.removeIP();
    EXPECT_THAT(bans.entries(), ElementsAre("A", "C"));
    EXPECT_THAT(tableRows(), ElementsAre("A", "C"));
    EXPECT_EQ(controls.text(outlet::bannedListString), "A C");
    // Two rows remain and row 1, now C, is selected, so Remove still has a target.
    EXPECT_THAT(controls.selection(outlet::bannedList), ElementsAre(1));
    EXPECT_TRUE(controls.enabled(outlet::removeIPButton));
    EXPECT_TRUE(edited);
}

TEST_F(BanListEditorTest, RemovingTheOnlyEntryDisablesRemove) {
    bans.setEntries({"1.2.3.4"});
    controls.setSelection(outlet::bannedList, {0}, Origin::user);
    bans.removeIP();
    EXPECT_THAT(bans.entries(), IsEmpty());
    EXPECT_EQ(controls.text(outlet::bannedListString), "");
    EXPECT_FALSE(controls.enabled(outlet::removeIPButton));
    EXPECT_THAT(controls.selection(outlet::bannedList), IsEmpty());
}

// Beeps add up over the test: two for rows 0 and 1 of an empty list, then one for row 4 of a
// one-entry list. The stray row does not stop row 0 from being removed.
TEST_F(BanListEditorTest, RowsWithoutEntriesBeepOnceEach) {
    controls.setSelection(outlet::bannedList, {0, 1}, Origin::user);
    bans.removeIP();
    EXPECT_EQ(platform.beeps(), 2);
    bans.setEntries({"A"});
    controls.setSelection(outlet::bannedList, {0, 4}, Origin::user);
    bans.removeIP();
    EXPECT_EQ(platform.beeps(), 3);
    EXPECT_THAT(bans.entries(), IsEmpty());
}

TEST_F(BanListEditorTest, RemoveWithoutSelectionChangesNothing) {
    bans.setEntries({"A"});
    bans.removeIP();
    EXPECT_THAT(bans.entries(), ElementsAre("A"));
    EXPECT_FALSE(edited);
    EXPECT_TRUE(controls.enabled(outlet::removeIPButton));
}

TEST_F(BanListEditorTest, RemovingFromAFullListEnablesAddAgain) {
    bans.setEntries(addresses(999));
    // Add depends on the fields as well as on the length of the list, so they must hold a complete
    // address for the button to come back.
    type("10", "9", "9", "9");
    controls.setEnabled(outlet::addIPButton, false);
    controls.setSelection(outlet::bannedList, {5}, Origin::user);
    bans.removeIP();
    EXPECT_EQ(bans.size(), 998u);
    EXPECT_TRUE(controls.enabled(outlet::addIPButton));
}

TEST_F(BanListEditorTest, StringFormReadBackBecomesTheList) {
    bans.setEntries({"9.9.9.9"});
    controls.setText(outlet::bannedListString, "1.2.3.4 5.6.7.8");
    bans.getBanlistFromBanlistString();
    EXPECT_THAT(bans.entries(), ElementsAre("1.2.3.4", "5.6.7.8"));
    EXPECT_THAT(tableRows(), ElementsAre("1.2.3.4", "5.6.7.8"));
    EXPECT_THAT(controls.selection(outlet::bannedList), ElementsAre(1));
    EXPECT_TRUE(edited);
    EXPECT_TRUE(controls.enabled(outlet::removeIPButton));
}

TEST_F(BanListEditorTest, EmptyOrDoubleSpacedStringFormGivesNoEmptyEntries) {
    type("10", "9", "9", "9");
    controls.setText(outlet::bannedListString, "1.2.3.4  5.6.7.8 ");
    bans.getBanlistFromBanlistString();
    EXPECT_THAT(bans.entries(), ElementsAre("1.2.3.4", "5.6.7.8"));
    // The control is rewritten from the parsed list, which removes the extra spaces.
    EXPECT_EQ(controls.text(outlet::bannedListString), "1.2.3.4 5.6.7.8");
    controls.setText(outlet::bannedListString, "");
    bans.getBanlistFromBanlistString();
    EXPECT_THAT(bans.entries(), IsEmpty());
    EXPECT_FALSE(controls.enabled(outlet::removeIPButton));
    EXPECT_TRUE(controls.enabled(outlet::addIPButton));
}

// Add follows the four fields as they are typed: usable only while each holds 0 to 255.
TEST_F(BanListEditorTest, AddIsEnabledOnlyForFourCompleteOctets) {
    struct Case {
        std::array<const char*, 4> fields;
        bool enabled;
    };
    for (const Case& c :
         {Case{{"192", "168", "1", "5"}, true}, Case{{"0", "0", "0", "0"}, true},
          Case{{"255", "255", "255", "255"}, true}, Case{{"192", "", "", ""}, false},
          Case{{"", "", "", ""}, false}, Case{{"10", "0", "0", "256"}, false},
          Case{{"10", "0", "0", "1a"}, false}, Case{{"10", "0", "0", "1000"}, false},
          Case{{"10", "-1", "0", "1"}, false}, Case{{"10", " 1", "0", "1"}, false}}) {
        type(c.fields[0], c.fields[1], c.fields[2], c.fields[3]);
        bans.octetsEdited();
        EXPECT_EQ(controls.enabled(outlet::addIPButton), c.enabled)
            << c.fields[0] << "." << c.fields[1] << "." << c.fields[2] << "." << c.fields[3];
    }
    // Complete octets, so that auto-kick being off is the only reason left for Add to be disabled.
    type("10", "1", "1", "1");
    controls.setInteger(outlet::enableAutoKick, 0);
    bans.octetsEdited();
    EXPECT_FALSE(controls.enabled(outlet::addIPButton));
    // Auto-kick goes back on, leaving the full list as the only reason.
    controls.setInteger(outlet::enableAutoKick, 1);
    bans.setEntries(addresses(999));
    bans.octetsEdited();
    EXPECT_FALSE(controls.enabled(outlet::addIPButton));
}

// Two separate rules: isOctetEntry accepts what may stand in a field while typing, including
// nothing and 999, and isCompleteOctet asks for a finished value of 0 to 255. Leading zeros are
// allowed, as in "007".
TEST(BanAddressTest, OctetEntriesAreDigitsOnlyThreeAtMost) {
    EXPECT_TRUE(isOctetEntry(""));
    EXPECT_TRUE(isOctetEntry("255"));
    EXPECT_TRUE(isOctetEntry("999"));  // typed, though not complete
    EXPECT_FALSE(isOctetEntry("1000"));
    EXPECT_FALSE(isOctetEntry("1."));
    EXPECT_FALSE(isOctetEntry("-1"));
    EXPECT_FALSE(isOctetEntry(" 1"));
    EXPECT_TRUE(isCompleteOctet("0"));
    EXPECT_TRUE(isCompleteOctet("007"));
    EXPECT_FALSE(isCompleteOctet("256"));
    EXPECT_FALSE(isCompleteOctet(""));
}

// Two to four pieces are accepted after surrounding white space is trimmed, so part of an address
// can be pasted. A port, a fifth piece, letters or a four-digit piece refuses the whole text.
TEST(BanAddressTest, PastedDottedAddressesGiveTheirPieces) {
    using V = std::vector<std::string>;
    // The parentheses around V{...} keep the preprocessor from splitting the macro's arguments at
    // the commas inside the braces.
    EXPECT_EQ(pastedOctets("192.168.1.5"), (V{"192", "168", "1", "5"}));
    EXPECT_EQ(pastedOctets("  10.0.0.7\n"), (V{"10", "0", "0", "7"}));
    EXPECT_EQ(pastedOctets("168.1"), (V{"168", "1"}));
    // A trailing dot gives an empty last piece, which is kept.
    EXPECT_EQ(pastedOctets("192.168."), (V{"192", "168", ""}));
    EXPECT_EQ(pastedOctets("12"), std::nullopt);  // no dot: an ordinary entry
    EXPECT_EQ(pastedOctets("1.2.3.4.5"), std::nullopt);
    EXPECT_EQ(pastedOctets("1.2.3.4:12203"), std::nullopt);
    EXPECT_EQ(pastedOctets("1.2.3.1000"), std::nullopt);
    EXPECT_EQ(pastedOctets("a.b.c.d"), std::nullopt);
}

// The form a listed address is kept and compared in: IPv6 as inet_ntop writes it, without
// brackets or port; IPv4 as written, without the port; nothing for what is no address.
struct CanonicalCase {
    const char* text;
    std::optional<std::string> canonical;
    // Always a text, even where canonical is empty: what is no address compares as written. An
    // IPv4 address keeps its port here, while canonicalAddress drops it.
    const char* compared;  // comparedAddress
};

class CanonicalAddressTest : public ::testing::TestWithParam<CanonicalCase> {};

TEST_P(CanonicalAddressTest, OneFormForEveryWayOfWritingIt) {
    EXPECT_EQ(canonicalAddress(GetParam().text), GetParam().canonical) << GetParam().text;
    EXPECT_EQ(comparedAddress(GetParam().text), GetParam().compared) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CanonicalAddressTest,
    ::testing::Values(
        CanonicalCase{"127.0.0.1", "127.0.0.1", "127.0.0.1"},
        CanonicalCase{"192.168.1.20:27960", "192.168.1.20", "192.168.1.20:27960"},
        CanonicalCase{"::1", "::1", "::1"}, CanonicalCase{"[::1]", "::1", "::1"},
        CanonicalCase{"[::1]:27960", "::1", "::1"}, CanonicalCase{"0:0:0:0:0:0:0:1", "::1", "::1"},
        CanonicalCase{"[2001:DB8:0:0:0:0:0:1]:27961", "2001:db8::1", "2001:db8::1"},
        CanonicalCase{"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1", "2001:db8::1:0:0:1"},
        CanonicalCase{"fe80::0:1%eth0", "fe80::1%eth0", "fe80::1%eth0"},
        CanonicalCase{"::ffff:10.0.0.1", "::ffff:10.0.0.1", "::ffff:10.0.0.1"},
        CanonicalCase{"^7:", std::nullopt, "^7:"}, CanonicalCase{"bot", std::nullopt, "bot"},
        CanonicalCase{"loopback", std::nullopt, "loopback"}, CanonicalCase{"", std::nullopt, ""},
        CanonicalCase{"1.2.3.4:", std::nullopt, "1.2.3.4:"},
        CanonicalCase{"1.2.3.4:65536", std::nullopt, "1.2.3.4:65536"},
        CanonicalCase{"1.2.3.256", std::nullopt, "1.2.3.256"},
        CanonicalCase{"[::1]27960", std::nullopt, "[::1]27960"},
        CanonicalCase{"[::1", std::nullopt, "[::1"},
        CanonicalCase{"[1.2.3.4]", std::nullopt, "[1.2.3.4]"},
        CanonicalCase{"::1%", std::nullopt, "::1%"}, CanonicalCase{":::1", std::nullopt, ":::1"}));

}  // namespace
}  // namespace corvane
