// Reading and writing document files, checked against Python's plistlib.
#include "document/DocumentFile.h"

#include <gtest/gtest.h>

#include "IndependentPlist.h"
#include "TempDir.h"
#include "common/Plist.h"
#include "document/Utf8Repair.h"
#include "settings/SettingsTable.h"

namespace corvane {
namespace {

using test::PlistEntries;

TEST(DocumentFile, ReadsBinaryAndXmlWrittenByAnotherProgram) {
    for (const bool binary : {true, false}) {
        test::TempDir dir;
        const std::string path = dir.file("foreign.corvanebrk");
        const PlistEntries entries{
            {"corvaneversion", std::string("1.0.0")},
            {"serverName", std::string("Bären & <Söhne>")},
            {"netPortLabel", std::string("27960")},
            {"banList", std::vector<std::string>{"10.0.0.1", "192.168.1.20"}},
            {"selectedMaps", std::vector<std::string>{"obj/mp_palermo_obj"}},
            {"someOtherProgramsKey", std::string("ignored")},
        };
        const auto written = test::pythonWrites(path, entries, binary);
        ASSERT_TRUE(written.ok) << written.output;

        const auto contents = readDocumentFile(path);
        ASSERT_TRUE(contents) << (binary ? "binary" : "xml");
        EXPECT_EQ(contents->strings.at("serverName"), "Bären & <Söhne>");
        EXPECT_EQ(contents->strings.at("netPortLabel"), "27960");
        EXPECT_EQ(contents->strings.at("corvaneversion"), "1.0.0");
        // An unknown key is dropped, and a setting missing from the file gets no entry instead of
        // an empty one, so at() would throw for either.
        EXPECT_EQ(contents->strings.count("someOtherProgramsKey"), 0u);
        EXPECT_EQ(contents->strings.count("botsLabel"), 0u);
        EXPECT_EQ(*contents->banList, (std::vector<std::string>{"10.0.0.1", "192.168.1.20"}));
        EXPECT_EQ(*contents->selectedMaps, (std::vector<std::string>{"obj/mp_palermo_obj"}));
    }
}

// Contents and expectation are filled side by side, and Python then compares the file with the
// second, so the project's own reader takes no part.
TEST(DocumentFile, WritesAnXmlPlistThatPlistlibReadsBack) {
    test::TempDir dir;
    const std::string path = dir.file("out.corvanebrk");
    DocumentContents contents;
    PlistEntries expected;
    for (const auto& setting : settingsTable()) {
        if (setting.kind == SettingKind::list) continue;
        // Each value starts with its own key, so two settings written under each other's keys
        // would show. The tail adds what a careless writer might mangle: quotes, an ampersand,
        // angle brackets, a two-byte character and a final newline.
        const std::string value = std::string(setting.key) + " \"q\" & <t> é\n";
        contents.strings[std::string(setting.key)] = value;
        expected[std::string(setting.key)] = value;
    }
    contents.strings["corvaneversion"] = "1.0.0";
    expected["corvaneversion"] = std::string("1.0.0");
    // A list that is set but empty must reach the file as an empty array; leaving its key out
    // would fail the comparison.
    contents.banList = std::vector<std::string>{};
    expected["banList"] = std::vector<std::string>{};
    contents.selectedMaps = std::vector<std::string>{"dm/mohdm1", "dm/mohdm1"};
    expected["selectedMaps"] = std::vector<std::string>{"dm/mohdm1", "dm/mohdm1"};
    // The loop has to supply 50 of these, to which the version and the two lists add three. A
    // setting added to the table fails this line until the number is raised.
    ASSERT_EQ(expected.size(), 53u);  // 52 settings and the version

    ASSERT_TRUE(writeDocumentFile(path, contents));
    const auto readBack = test::pythonReadsSame(path, expected);
    EXPECT_TRUE(readBack.ok) << readBack.output;
    // Searching backwards from position 0 can match nowhere but at the start, so this is a prefix
    // test. It pins the XML form, since plistlib can read binary plists as well.
    EXPECT_EQ(test::readFile(path).rfind("<?xml", 0), 0u);
}

// dropped counts characters and not bytes: U+FFFE takes three bytes in UTF-8 but adds one.
struct StorableCase {
    const char* name;
    std::string text;
    std::string stored;
    std::size_t dropped;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// messages instead of the raw struct.
void PrintTo(const StorableCase& c, std::ostream* os) {
    *os << c.name;
}

class XmlStorableText : public ::testing::TestWithParam<StorableCase> {};

TEST_P(XmlStorableText, LeavesOutWhatXmlCannotHold) {
    std::size_t dropped = 0;
    EXPECT_EQ(xmlStorableText(GetParam().text, dropped), GetParam().stored);
    EXPECT_EQ(dropped, GetParam().dropped);
}

// Some literals are split because a letter from a to f after a hex escape would be read as part of
// it. In "controls" the six bytes 01, 08, 0b, 0c, 0e and 1f go and "ab" stays. XML 1.0 allows DEL
// and the C1 range but not U+FFFE and U+FFFF. The "nul" case passes a length of 3, since the text
// would otherwise end after "a". A malformed byte becomes U+FFFD and does not count as dropped.
INSTANTIATE_TEST_SUITE_P(
    Texts, XmlStorableText,
    ::testing::Values(
        StorableCase{"plain", "Server & <Co> \"1\"", "Server & <Co> \"1\"", 0},
        StorableCase{"whiteSpace", "a\tb\nc\rd", "a\tb\nc\rd", 0},
        StorableCase{"controls",
                     "\x01"
                     "a\x08\x0b\x0c"
                     "b\x0e\x1f",
                     "ab", 6},
        StorableCase{"nul", std::string("a\0b", 3), "ab", 1},
        StorableCase{"deleteAndC1", "\x7f\xc2\x80\xc2\x9f", "\x7f\xc2\x80\xc2\x9f", 0},
        StorableCase{"nonCharacters", "x\xef\xbf\xbey\xef\xbf\xbf", "xy", 2},
        StorableCase{"otherUnicode", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xae\xef\xbf\xbd",
                     "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xae\xef\xbf\xbd", 0},
        StorableCase{"invalidUtf8", "a\xff", "a\xef\xbf\xbd", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DocumentFile, ControlCharactersInAnyTextLeaveAWellFormedFile) {
    using namespace std::string_literals;
    test::TempDir dir;
    const std::string path = dir.file("controls.corvanebrk");
    DocumentContents contents;
    contents.strings["corvaneversion"] = "1.0.0";
    contents.strings["serverName"] =
        "tab\tcr\rlf\nvt\x0b"
        "bell\x07"s;
    contents.banList = std::vector<std::string>{"10.0.0.1\x01"};
    contents.selectedMaps = std::vector<std::string>{"dm/\x1bmohdm1\r"};
    // The four are \x0b and \x07 in the name, \x01 in the ban entry and \x1b in the map. Tab,
    // carriage return and newline are storable and do not count.
    EXPECT_EQ(unstorableCharacters(contents), 4u);
    ASSERT_TRUE(writeDocumentFile(path, contents));
    // Carriage returns are expected back unchanged. An XML parser turns a bare one into a newline,
    // so the file has to hold it as a character reference.
    const PlistEntries expected{
        {"corvaneversion", "1.0.0"s},
        {"serverName", "tab\tcr\rlf\nvtbell"s},
        {"banList", std::vector<std::string>{"10.0.0.1"}},
        {"selectedMaps", std::vector<std::string>{"dm/mohdm1\r"}},
    };
    const auto readBack = test::pythonReadsSame(path, expected);
    EXPECT_TRUE(readBack.ok) << readBack.output;
    const auto again = readDocumentFile(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->strings.at("serverName"), "tab\tcr\rlf\nvtbell");
    EXPECT_EQ(again->selectedMaps->at(0), "dm/mohdm1\r");
}

// A file the reader must refuse as a whole.
struct DamagedCase {
    const char* name;
    std::string content;
};

class DamagedDocument : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedDocument, IsRefused) {
    test::TempDir dir;
    const std::string path = dir.file("damaged.corvanebrk");
    test::writeFile(path, GetParam().content);
    EXPECT_FALSE(readDocumentFile(path));
}

// The head leaves the plist element open. Each user appends its own root value and closing tag, or
// omits the end to get a broken file.
const std::string xmlHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST "
    "1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n";

// The array and string roots are well-formed plists whose root is not a dictionary. The binary
// case is the eight-byte magic plus three bytes, eleven in all. In "overLimit" the text alone
// fills maxPlistBytes, so the markup around it takes the file past the limit; it is otherwise well
// formed, which leaves size as the reason to refuse it.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedDocument,
    ::testing::Values(DamagedCase{"empty", ""}, DamagedCase{"text", "serverName = hello\n"},
                      DamagedCase{"arrayRoot",
                                  xmlHead + "<array><string>a</string></array></plist>\n"},
                      DamagedCase{"stringRoot", xmlHead + "<string>a</string></plist>\n"},
                      DamagedCase{"truncated", xmlHead + "<dict><key>serverName</key><string>ab"},
                      DamagedCase{"truncatedBinary", std::string("bplist00\xd1\x01\x02", 11)},
                      DamagedCase{"overLimit", xmlHead + "<dict><key>servMessText</key><string>" +
                                                   std::string(maxPlistBytes, 'a') +
                                                   "</string></dict></plist>\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A wrong type costs its own key and not the document: serverLocation comes last and is still read
// after the mistyped values.
TEST(DocumentFile, AValueOfTheWrongTypeCountsAsAbsent) {
    test::TempDir dir;
    const std::string path = dir.file("types.corvanebrk");
    test::writeFile(path, xmlHead +
                              "<dict>"
                              "<key>serverName</key><integer>5</integer>"
                              "<key>servMessText</key><array><string>x</string></array>"
                              "<key>enableRealism</key><true/>"
                              "<key>banList</key><dict><key>a</key><string>1.2.3.4</string></dict>"
                              "<key>selectedMaps</key><array><string>obj/a</string><dict/>"
                              "<integer>3</integer><string>obj/b</string></array>"
                              "<key>serverLocation</key><string>Here</string>"
                              "</dict></plist>\n");
    const auto contents = readDocumentFile(path);
    ASSERT_TRUE(contents);
    // Nothing is converted: the integer 5 does not become "5", nor does true become a string.
    EXPECT_EQ(contents->strings.count("serverName"), 0u);
    EXPECT_EQ(contents->strings.count("servMessText"), 0u);
    EXPECT_EQ(contents->strings.count("enableRealism"), 0u);
    EXPECT_FALSE(contents->banList);
    // In a list, only the entries that are not strings are left out.
    EXPECT_EQ(*contents->selectedMaps, (std::vector<std::string>{"obj/a", "obj/b"}));
    EXPECT_EQ(contents->strings.at("serverLocation"), "Here");
}

TEST(DocumentFile, HugeStringsUnderTheLimitAreRead) {
    test::TempDir dir;
    const std::string path = dir.file("huge.corvanebrk");
    const std::string huge(4 * 1024 * 1024, 'm');
    test::writeFile(path, xmlHead + "<dict><key>servMessText</key><string>" + huge +
                              "</string></dict></plist>\n");
    const auto contents = readDocumentFile(path);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->strings.at("servMessText"), huge);
}

TEST(DocumentFile, InvalidUtf8IsReplacedSoTheDocumentCanBeSavedAgain) {
    test::TempDir dir;
    const std::string path = dir.file("bytes.corvanebrk");
    // 0xff can start no sequence, and 0xc3 needs a continuation byte but is followed by "<". Each
    // becomes one U+FFFD, and that "<" must survive as markup or the string would not close.
    test::writeFile(path, xmlHead +
                              "<dict><key>serverName</key><string>A\xff"
                              "B\xc3</string><key>banList</key><array><string>\xed\xa0\x80"
                              "</string></array></dict></plist>\n");
    const auto contents = readDocumentFile(path);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->strings.at("serverName"),
              "A\xEF\xBF\xBD"
              "B\xEF\xBF\xBD");
    // A surrogate's three bytes are three stray bytes.
    EXPECT_EQ(contents->banList->at(0), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

struct Utf8Case {
    std::string input;
    std::string repaired;
};

class Utf8RepairTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8RepairTest, ReplacesOnlyMalformedSequences) {
    EXPECT_EQ(repairedUtf8(GetParam().input), GetParam().repaired);
}

const std::string fffd = "\xEF\xBF\xBD";

// One mark stands for each bad byte, not for each bad sequence: c0 af gives two, f4 90 80 80 gives
// four, and the cut-short e2 82 gives two. Reading resumes at the very next byte, so the "z" after
// a stray 80 survives.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8RepairTest,
    ::testing::Values(Utf8Case{"plain ascii", "plain ascii"}, Utf8Case{"é€😀", "é€😀"},
                      Utf8Case{"\xc0\xaf", fffd + fffd},                        // overlong "/"
                      Utf8Case{"\xf4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
                      Utf8Case{"a\xe2\x82", "a" + fffd + fffd},                 // cut short
                      Utf8Case{"\x80z", fffd + "z"}));

}  // namespace
}  // namespace corvane
