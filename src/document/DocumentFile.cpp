#include "document/DocumentFile.h"

#include "common/Plist.h"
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

void addString(plist_t dict, std::string_view key, const std::string& value) {
    plist_dict_set_item(dict, std::string(key).c_str(), plist_new_string(value.c_str()));
}

void addList(plist_t dict, std::string_view key, const std::vector<std::string>& entries) {
    plist_t array = plist_new_array();
    for (const auto& entry : entries)
        plist_array_append_item(array, plist_new_string(entry.c_str()));
    plist_dict_set_item(dict, std::string(key).c_str(), array);
}

}  // namespace

std::optional<DocumentContents> readDocumentFile(const std::string& path) {
    const auto data = readWholeFile(path, maxPlistBytes);
    if (!data) return std::nullopt;
    auto root = parsePlistDictionary(*data);
    if (!root) return std::nullopt;
    plist_t dict = root->get();

    DocumentContents contents;
    auto takeString = [&](std::string_view key) {
        if (auto value = plistDictString(dict, std::string(key).c_str())) {
            contents.strings.emplace(std::string(key), repairedUtf8(*value));
        }
    };
    takeString(versionKey);
    for (const auto& setting : settingsTable()) {
        if (setting.kind != SettingKind::list) {
            takeString(setting.key);
        } else if (setting.key == "banList") {
            contents.banList = readList(dict, "banList");
        } else if (setting.key == "selectedMaps") {
            contents.selectedMaps = readList(dict, "selectedMaps");
        }
    }
    return contents;
}

std::string documentXml(const DocumentContents& contents) {
    PlistPtr dict(plist_new_dict());
    auto putString = [&](std::string_view key) {
        const auto it = contents.strings.find(key);
        if (it != contents.strings.end()) addString(dict.get(), key, it->second);
    };
    putString(versionKey);
    for (const auto& setting : settingsTable()) {
        if (setting.kind != SettingKind::list) {
            putString(setting.key);
        } else if (setting.key == "banList" && contents.banList) {
            addList(dict.get(), setting.key, *contents.banList);
        } else if (setting.key == "selectedMaps" && contents.selectedMaps) {
            addList(dict.get(), setting.key, *contents.selectedMaps);
        }
    }
    return plistToXml(dict.get());
}

WriteResult writeDocumentFile(const std::string& path, const DocumentContents& contents) {
    return writeFileAtomically(path, documentXml(contents), 0600);
}

}  // namespace corvane
