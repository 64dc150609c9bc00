// Python's plistlib as a second, independent reader and writer of property lists, so
// document tests do not check libplist against itself.
#pragma once

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace corvane::test {

using PlistValue = std::variant<std::string, std::vector<std::string>>;
using PlistEntries = std::map<std::string, PlistValue>;

struct PythonResult {
    bool ok = false;
    std::string output;  // what the script printed: the differences, or its error
};

// Reads path as an XML property list (binary is refused) and compares its root dictionary
// with entries: same keys, same strings, same arrays of strings.
PythonResult pythonReadsSame(const std::string& path, const PlistEntries& entries);

// Reads path as an XML property list with plistlib (a strict XML parser: expat) and
// answers whether it is well-formed with a dictionary at its root.
PythonResult pythonReadsAnXmlDictionary(const std::string& path);

// Writes entries to path with plistlib, as binary or as XML.
PythonResult pythonWrites(const std::string& path, const PlistEntries& entries, bool binary);

}  // namespace corvane::test
