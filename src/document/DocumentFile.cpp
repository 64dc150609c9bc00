/*
 * Converts documents between their property-list form on disk and DocumentContents. Reading loads
 * the file up to a size limit, parses it, then picks out the known keys and repairs their text.
 * Writing walks the same settings table, filters every text down to what XML can hold, serialises
 * the dictionary and hands the result to the atomic writer. The functions share no state. The
 * writer discards its count of characters left out, so a caller that wants to report the loss asks
 * unstorableCharacters about the same contents.
 */
#include "document/DocumentFile.h"

#include <algorithm>

#include "common/Plist.h"
#include "common/Text.h"
#include "document/Utf8Repair.h"
#include "settings/SettingsTable.h"

namespace corvane {

namespace {

std::optional<std::vector<std::string>> readList(plist_t dict, const char* key) {
    auto list = plistDictStringArray(dict, key);
    if (list) {
        for (auto& entry : *list) entry = repairedUtf8(entry);
    }
    return list;
}

std::string storable(std::string_view text) {
    std::size_t dropped = 0;
    return xmlStorableText(text, dropped);
}

void addString(plist_t dict, std::string_view key, const std::string& value) {
    // The text passes as a C string, which a NUL would cut short; storable has already dropped any
    // NUL as a control character.
    plist_dict_set_item(dict, std::string(key).c_str(), plist_new_string(storable(value).c_str()));
}

void addList(plist_t dict, std::string_view key, const std::vector<std::string>& entries) {
    plist_t array = plist_new_array();
    for (const auto& entry : entries)
        plist_array_append_item(array, plist_new_string(storable(entry).c_str()));
    // The dictionary takes ownership of the array, as the array did of its strings, so neither is
    // freed here. An empty list is still written, as an empty array.
    plist_dict_set_item(dict, std::string(key).c_str(), array);
}

// The length of the UTF-8 sequence that lead begins; valid text only.
std::size_t sequenceLength(unsigned char lead) {
    // For example, 0xE2 is not below 0xE0 but is below 0xF0, so it begins 3 bytes. A continuation
    // byte such as 0x80 would wrongly give 2, hence the need for valid text.
    if (lead < 0x80) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

}  // namespace

std::string xmlStorableText(std::string_view text, std::size_t& dropped) {
    // Nearly every text is printable ASCII with tabs and line breaks: one scan, no copy
    // but the result.
    const bool plainAscii = std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte >= 0x20 && byte < 0x80) || byte == '\t' || byte == '\n' || byte == '\r';
    });
    if (plainAscii) return std::string(text);
    const std::string valid = repairedUtf8(text);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size();) {
        // Without the cast, a lead byte above 0x7F could be negative where char is signed, and
        // would be taken for a one-byte character.
        const auto lead = static_cast<unsigned char>(valid[i]);
        const std::size_t length = std::min(sequenceLength(lead), valid.size() - i);
        const std::string_view character(valid.data() + i, length);
        i += length;
        // XML's forbidden control characters are single bytes in UTF-8, so the lead alone decides;
        // the two non-characters need all three bytes compared.
        const bool control = lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r';
        const bool nonCharacter = character == "\xEF\xBF\xBE" || character == "\xEF\xBF\xBF";
        if (control || nonCharacter) {
            // Counts characters, not bytes: "a", 0x01, "b", U+FFFE gives "ab" and adds 2.
            ++dropped;
            continue;
        }
        out += character;
    }
    return out;
}

std::size_t unstorableCharacters(const DocumentContents& contents) {
    std::size_t dropped = 0;
    // Only the count matters here; it accumulates across the calls, and the filtered text is
    // thrown away.
    for (const auto& [key, value] : contents.strings) xmlStorableText(value, dropped);
    for (const auto* list : {&contents.banList, &contents.selectedMaps}) {
        if (!*list) continue;
        for (const auto& entry : **list) xmlStorableText(entry, dropped);
    }
    return dropped;
}

std::optional<DocumentContents> readDocumentFile(const std::string& path) {
    const auto data = readWholeFile(path, maxPlistBytes);
    if (!data) return std::nullopt;
    auto root = parsePlistDictionary(*data);
    if (!root) return std::nullopt;
    // Borrowed from root, which must outlive every use of dict.
    plist_t dict = root->get();

    DocumentContents contents;
    auto takeString = [&](std::string_view key) {
        if (auto value = plistDictString(dict, std::string(key).c_str())) {
            contents.strings.emplace(std::string(key), repairedUtf8(*value));
        }
    };
    takeString(versionKey);
    takeString(recoveredFromKey);
    for (const auto& setting : settingsTable()) {
        // A list setting needs its own branch here and in documentXml; without one it is silently
        // skipped.
        if (setting.kind != SettingKind::list) {
            takeString(setting.key);
        } else if (setting.key == "banList") {
            // A missing list stays empty as an optional, distinct from a list with no entries, so
            // loading can leave the current bans alone.
            contents.banList = readList(dict, "banList");
        } else if (setting.key == "selectedMaps") {
            contents.selectedMaps = readList(dict, "selectedMaps");
        }
    }
    return contents;
}

std::string unstorableCharactersLogLine(std::size_t dropped, const std::string& path) {
    return std::to_string(dropped) +
           " control character(s) that a document cannot hold were left out of " + path + ".";
}

std::string documentXml(const DocumentContents& contents) {
    PlistPtr dict(plist_new_dict());
    auto putString = [&](std::string_view key) {
        const auto it = contents.strings.find(key);
        if (it != contents.strings.end()) addString(dict.get(), key, it->second);
    };
    putString(versionKey);
    putString(recoveredFromKey);
    for (const auto& setting : settingsTable()) {
        if (setting.kind != SettingKind::list) {
            putString(setting.key);
        } else if (setting.key == "banList" && contents.banList) {
            addList(dict.get(), setting.key, *contents.banList);
        } else if (setting.key == "selectedMaps" && contents.selectedMaps) {
            addList(dict.get(), setting.key, *contents.selectedMaps);
        }
    }
    // The writer puts text in as it is, and its own layout holds no carriage return, so
    // every one in the output stands inside a text.
    std::string xml = plistToXml(dict.get());
    // Done after serialising, because an "&" put into the text earlier would itself be escaped.
    replaceAll(xml, "\r", "&#13;");
    return xml;
}

WriteResult writeDocumentFile(const std::string& path, const DocumentContents& contents) {
    return writeFileAtomically(path, documentXml(contents), 0600);
}

}  // namespace corvane
