/*
 * Picks the unzip program used to list archives, preferring the system path over the copy it is
 * given. It tests only that a file exists, not that it can be run, and returns nothing when
 * neither does.
 */
#include "maps/ListingTool.h"

#include <filesystem>
#include <system_error>

namespace corvane {

namespace {
bool exists(const std::string& path) {
    std::error_code ignored;
    return !path.empty() && std::filesystem::exists(path, ignored);
}
}  // namespace

std::string ownUnzipCopy() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // An empty path counts as missing in exists(), so a failed lookup simply offers no copy.
    if (error) return {};
    const std::filesystem::path here = executable.parent_path();
    for (const auto& folder : {here / "resources", here / ".." / "share" / "corvane",
                               here / ".." / ".." / "resources"}) {
        std::error_code ignored;
        // Only the folder is tested; the unzip in it may be absent, which chooseListingTool finds
        // out.
        if (std::filesystem::is_directory(folder, ignored)) return (folder / "unzip").string();
    }
    return (here / "resources" / "unzip").string();
}

std::optional<std::string> chooseListingTool(const ListingToolPaths& paths, Platform& platform) {
    return chooseListingTool(paths, [&platform](std::string line) { platform.systemLog(line); });
}

std::optional<std::string> chooseListingTool(const ListingToolPaths& paths,
                                             const std::function<void(std::string)>& log) {
    if (exists(paths.systemTool)) return paths.systemTool;
    log("/usr/bin/unzip is not found, trying local unzip command!");
    if (exists(paths.ownCopy)) return paths.ownCopy;
    return std::nullopt;
}

}  // namespace corvane
