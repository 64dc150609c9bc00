// Reading and writing document files: property lists with a dictionary root holding the
// settings under their keys and the version of the program that wrote them.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/AtomicFile.h"

namespace corvane {

inline constexpr std::string_view versionKey = "corvaneversion";
inline constexpr std::string_view documentExtension = ".corvanebrk";
// In a recovery copy only: the path of the document whose changes it keeps.
inline constexpr std::string_view recoveredFromKey = "corvanerecoveredfrom";

// The known entries of a document. A key whose value has the wrong type counts as absent,
// so its setting keeps what it had; unknown keys are dropped.
struct DocumentContents {
    std::map<std::string, std::string, std::less<>> strings;  // every string-valued key
    std::optional<std::vector<std::string>> banList;
    std::optional<std::vector<std::string>> selectedMaps;
};

// Nothing when the file cannot be read, is larger than maxPlistBytes, is not a property
// list (XML or binary) or has no dictionary at its root. List entries that are not strings
// are skipped; invalid UTF-8 in any text is replaced.
std::optional<DocumentContents> readDocumentFile(const std::string& path);

// Text as XML 1.0 can hold it: valid UTF-8 (see repairedUtf8) without the control
// characters and the two non-characters U+FFFE and U+FFFF that XML cannot hold. Tab, line
// feed and carriage return stay. Adds the number of characters left out to dropped.
std::string xmlStorableText(std::string_view text, std::size_t& dropped);

// How many characters of the contents' texts a document cannot hold and leaves out.
std::size_t unstorableCharacters(const DocumentContents& contents);
// The note that a save of path left out that many characters.
std::string unstorableCharactersLogLine(std::size_t dropped, const std::string& path);

// The contents as a well-formed XML property list: the version first, then the settings
// in the order of the settings table. Each text as xmlStorableText gives it, a carriage
// return written as "&#13;" so that a reader does not take it for a line end.
std::string documentXml(const DocumentContents& contents);

// Writes atomically; a replaced file keeps its mode, a new one is private (0600), since
// documents hold the remote-console password.
WriteResult writeDocumentFile(const std::string& path, const DocumentContents& contents);

}  // namespace corvane
