// Map discovery as the program did it before it ran in the background: on the caller's
// thread, one archive after the other, nothing kept. The reference the background
// discovery's results are compared with.
#pragma once

#include <string>
#include <vector>

#include "common/Platform.h"
#include "maps/ListingTool.h"

namespace corvane::test {

// The whole available list of a game-type tag: the built-in maps, then those found.
std::vector<std::string> synchronousMapsFromDisk(const std::string& gameFolder, int tag,
                                                 const ListingToolPaths& tools, Platform& platform);

}  // namespace corvane::test
