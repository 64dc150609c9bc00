// Which archive-listing tool discovery runs: the system's unzip, else the program's own copy.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/Platform.h"

namespace corvane {

struct ListingToolPaths {
    std::string systemTool = "/usr/bin/unzip";
    std::string ownCopy;  // the copy among the program's resources
};

// The copy of unzip in the resource folder beside the running executable ("resources",
// "../share/corvane" or "../../resources", the first that exists).
std::string ownUnzipCopy();

// The tool to run: the system tool when it exists; otherwise, after logging that it is
// missing, the program's own copy, when that exists. The first on the main thread; the
// second on any, with log told the line for the system log.
std::optional<std::string> chooseListingTool(const ListingToolPaths& paths, Platform& platform);
std::optional<std::string> chooseListingTool(const ListingToolPaths& paths,
                                             const std::function<void(std::string)>& log);

}  // namespace corvane
