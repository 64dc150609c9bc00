// RAII ownership of libplist nodes and the few reading and writing steps the core needs.
#pragma once

#include <plist/plist.h>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistDeleter>;

// Files and replies larger than this are not property lists we wrote or expect.
inline constexpr std::size_t maxPlistBytes = 16u * 1024u * 1024u;

// Parses XML or binary property-list data; nothing when it is not a property list
// whose root is a dictionary.
std::optional<PlistPtr> parsePlistDictionary(std::string_view data);

// Reads a whole regular file of at most maxBytes; nothing when it cannot be read, is
// larger, or is not a regular file (a FIFO, a device, a folder), without waiting on it.
std::optional<std::string> readWholeFile(const std::string& path, std::size_t maxBytes);

std::string plistToXml(plist_t node);

// The string value under key, when the dictionary holds a string there.
std::optional<std::string> plistDictString(plist_t dict, const char* key);

// The array under key as strings, when the dictionary holds an array there; entries
// that are not strings are skipped.
std::optional<std::vector<std::string>> plistDictStringArray(plist_t dict, const char* key);

// Every string entry of a dictionary; entries of other types are skipped.
std::map<std::string, std::string> plistStringEntries(plist_t dict);

}  // namespace corvane
