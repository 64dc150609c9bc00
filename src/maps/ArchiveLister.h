// Runs the archive-listing tool ("unzip -Z -1") on one archive and answers what it printed.
// Any thread; several may list at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Starts tool in folder with the arguments -Z -1 and the archive, reads its standard output
// to the end and waits for it. The exit status is not examined: a failing tool simply
// prints nothing usable. Nothing when the tool could not be started at all.
// The tool reads its archive argument as a wildcard pattern; this form of a file name
// matches that one file only ("[" becomes "[[]", "*" becomes "[*]", "?" becomes "[?]").
std::string unzipLiteralPattern(std::string_view fileName);

std::optional<std::string> listArchiveEntries(const std::string& tool, const std::string& folder,
                                              const std::string& archiveName);

// The same, with whether the tool ended with exit status 0: only such a listing is known
// to be the archive's whole entry list, worth keeping for later.
struct ArchiveListing {
    std::string output;
    bool complete = false;
};
std::optional<ArchiveListing> listArchive(const std::string& tool, const std::string& folder,
                                          const std::string& archiveName);

}  // namespace corvane
