/*
 * Starts from the tag's built-in maps, then walks two fixed folders under the game folder, lists
 * each custom archive with the chosen tool and appends the maps found in the listing. A folder
 * that cannot be read, a missing tool or a failed listing adds nothing and is not reported.
 */
#include "SynchronousMapDiscovery.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/Text.h"
#include "maps/ArchiveLister.h"
#include "maps/BuiltinMaps.h"
#include "maps/ListedMaps.h"

namespace corvane::test {

namespace {

std::vector<std::string> customArchives(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return names;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        std::string name = it->path().filename().string();
        if (isCustomMapArchive(name)) names.push_back(std::move(name));
    }
    // Directory iteration has no specified order; sorting by name makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::vector<std::string> synchronousMapsFromDisk(const std::string& gameFolder, int tag,
                                                 const ListingToolPaths& tools,
                                                 Platform& platform) {
    std::vector<std::string> available;
    for (const std::string_view map : builtinMaps(tag, BuiltinVariant::availableList)) {
        available.emplace_back(map);
    }
    // The leading slash lets each piece be appended straight to gameFolder; maps from /main come
    // before those from /mainta.
    for (const std::string& mapFolder : splitKeepingEmpty("/main,/mainta", ",")) {
        const std::optional<std::string> tool = chooseListingTool(tools, platform);
        const std::string folder = gameFolder + mapFolder;
        for (const std::string& archive : customArchives(folder)) {
            if (!tool) break;
            const std::optional<std::string> listing = listArchiveEntries(*tool, folder, archive);
            if (!listing) continue;
            // Nothing here removes duplicates across archives.
            for (std::string& map : listedMaps(*listing, tag)) available.push_back(std::move(map));
        }
    }
    return available;
}

}  // namespace corvane::test
