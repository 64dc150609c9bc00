#include "common/Plist.h"

#include <cstdio>
#include <cstdlib>

#include "common/PlistShape.h"
#include "common/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

std::optional<PlistPtr> parsePlistDictionary(std::string_view data) {
    if (data.empty() || data.size() > maxPlistBytes) return std::nullopt;
    if (!plistShapeIsSafe(data)) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
    PlistPtr owned(root);
    if (!owned || plist_get_node_type(owned.get()) != PLIST_DICT) return std::nullopt;
    return owned;
}

std::optional<std::string> readWholeFile(const std::string& path, std::size_t maxBytes) {
    // Non-blocking, so that a FIFO or a device at the path cannot hold the open for ever;
    // only a regular file is then read.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::string data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        if (data.size() + static_cast<std::size_t>(n) > maxBytes) return std::nullopt;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
}

std::string plistToXml(plist_t node) {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    std::string out = xml ? std::string(xml, length) : std::string();
    if (xml) plist_to_xml_free(xml);
    return out;
}

namespace {

std::optional<std::string> stringOf(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    // By pointer and length: a string holding a NUL byte would fail libplist's copying
    // accessor with an assertion, and a file anyone can write may hold one.
    uint64_t length = 0;
    const char* value = plist_get_string_ptr(node, &length);
    if (!value) return std::string();
    // The text ends at a NUL, as it does for libplist's writer and every C string it
    // reaches (config files, console commands), so what is read is what gets saved.
    const std::string_view text(value, static_cast<std::size_t>(length));
    return std::string(text.substr(0, text.find('\0')));
}

}  // namespace

std::optional<std::string> plistDictString(plist_t dict, const char* key) {
    return stringOf(plist_dict_get_item(dict, key));
}

std::optional<std::vector<std::string>> plistDictStringArray(plist_t dict, const char* key) {
    plist_t array = plist_dict_get_item(dict, key);
    if (!array || plist_get_node_type(array) != PLIST_ARRAY) return std::nullopt;
    std::vector<std::string> out;
    const uint32_t size = plist_array_get_size(array);
    for (uint32_t i = 0; i < size; ++i) {
        if (auto value = stringOf(plist_array_get_item(array, i))) out.push_back(*value);
    }
    return out;
}

std::map<std::string, std::string> plistStringEntries(plist_t dict) {
    std::map<std::string, std::string> out;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(dict, &it);
    if (!it) return out;
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dict, it, &key, &value);
        if (!key) break;
        if (auto text = stringOf(value)) out.emplace(key, *text);
        std::free(key);
    }
    std::free(it);
    return out;
}

}  // namespace corvane
