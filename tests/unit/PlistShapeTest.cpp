// Property lists shaped to crash or exhaust libplist are refused before it parses them.
#include "common/PlistShape.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TempDir.h"
#include "common/Plist.h"
#include "document/DocumentFile.h"

namespace corvane {
namespace {

// A binary property list of the given objects, 4-byte references, object 0 on top.
std::string binaryPlist(const std::vector<std::string>& objects) {
    // Writes the most significant byte first: 258 in 8 bytes is six zero bytes, then 01 02.
    auto bigEndian = [](std::uint64_t value, int size) {
        std::string out;
        for (int k = size - 1; k >= 0; --k) out += static_cast<char>((value >> (8 * k)) & 0xFF);
        return out;
    };
    std::string data = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const auto& object : objects) {
        offsets.push_back(data.size());
        data += object;
    }
    // The offset table starts right after the last object. Its entries count from the start of the
    // data, so object 0 is at 8, behind the magic.
    const std::uint64_t table = data.size();
    for (const auto offset : offsets) data += bigEndian(offset, 8);
    // The 32-byte trailer: six zero bytes, the offset size 8, the reference size 4, then the
    // object count, the top object and the table's position. The two sizes must match
    // bigEndian(offset, 8) and ref().
    data += std::string(6, '\0') + '\x08' + '\x04';
    data += bigEndian(objects.size(), 8) + bigEndian(0, 8) + bigEndian(table, 8);
    return data;
}

std::string ref(std::uint32_t index) {
    return {static_cast<char>(index >> 24), static_cast<char>(index >> 16),
            static_cast<char>(index >> 8), static_cast<char>(index)};
}

// Arrays nested depth deep, each holding the next.
std::string deepBinary(std::uint32_t depth) {
    std::vector<std::string> objects;
    // A1 is an array of one element and A0 an empty one, so depth 3 gives A1 to object 1, A1 to
    // object 2, then A0.
    for (std::uint32_t i = 0; i + 1 < depth; ++i) objects.push_back("\xA1" + ref(i + 1));
    objects.push_back("\xA0");
    return binaryPlist(objects);
}

// The dictionary is a level of its own, so the containers nest depth + 1 deep. That is why the
// tests pass a smaller number here than to deepBinary for the same nesting.
std::string deepXml(int depth) {
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>";
    for (int i = 0; i < depth; ++i) xml += "<array>";
    for (int i = 0; i < depth; ++i) xml += "</array>";
    return xml + "</dict></plist>";
}

TEST(PlistShape, ShallowListsPass) {
    EXPECT_TRUE(plistShapeIsSafe(deepXml(maxPlistDepth - 1)));
    EXPECT_TRUE(plistShapeIsSafe(deepBinary(maxPlistDepth)));
    // D1 is a dictionary of one pair, key reference first, and 51 a string of one character. That
    // the real parser accepts it shows binaryPlist builds valid lists, so the refusals below come
    // from the shape.
    EXPECT_TRUE(parsePlistDictionary(binaryPlist({"\xD1" + ref(1) + ref(2), "\x51k", "\x51v"})));
    EXPECT_TRUE(plistShapeIsSafe(binaryPlist({"\xD1" + ref(1) + ref(2), "\x51k", "\x51v"})));
    EXPECT_TRUE(plistShapeIsSafe("<plist><dict><key>a</key><array/><dict/></dict></plist>"));
}

TEST(PlistShape, DeepNestingIsRefused) {
    EXPECT_FALSE(plistShapeIsSafe(deepXml(maxPlistDepth + 1)));
    EXPECT_FALSE(plistShapeIsSafe(deepBinary(maxPlistDepth + 2)));
}

TEST(PlistShape, ReferencesThatExpandExponentiallyAreRefused) {
    // Each array refers twice to the next: 2^40 nodes from 40 objects.
    std::vector<std::string> objects;
    // The data stays small because the objects are shared; the paths double at each level, 1024 of
    // them after ten.
    for (std::uint32_t i = 0; i < 39; ++i) objects.push_back("\xA2" + ref(i + 1) + ref(i + 1));
    objects.push_back("\xA0");
    EXPECT_FALSE(plistShapeIsSafe(binaryPlist(objects)));
}

TEST(PlistShape, ACycleIsRefused) {
    // Object 0 holds itself, so following its references would never end.
    EXPECT_FALSE(plistShapeIsSafe(binaryPlist({"\xA1" + ref(0)})));
}

TEST(PlistShape, BrokenBinaryIsRefused) {
    std::string data = deepBinary(3);
    // Without its last byte the trailer no longer lines up; the bare magic below has no trailer at
    // all.
    EXPECT_FALSE(plistShapeIsSafe(data.substr(0, data.size() - 1)));
    EXPECT_FALSE(plistShapeIsSafe(binaryPlist({"\xA1" + ref(7)})));  // no object 7
    EXPECT_FALSE(plistShapeIsSafe("bplist00"));
}

// These crashed libplist (stack overflow) in well under the size limit.
TEST(PlistShape, DeepDocumentsUnderTheSizeLimitAreDamagedNotFatal) {
    test::TempDir dir;
    const std::string xml = deepXml(1000000);
    const std::string binary = deepBinary(300000);
    // XML costs 15 bytes a level, about 15 MB here, and binary 13, about 4 MB. Both are under the
    // limit if the XML is, so the size cannot be the reason for the refusal.
    ASSERT_LT(xml.size(), maxPlistBytes);
    test::writeFile(dir.file("deep.xml"), xml);
    test::writeFile(dir.file("deep.bin"), binary);
    EXPECT_FALSE(readDocumentFile(dir.file("deep.xml")));
    EXPECT_FALSE(readDocumentFile(dir.file("deep.bin")));
}

}  // namespace
}  // namespace corvane
