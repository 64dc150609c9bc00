// Which map archives discovery opens, and which entries of an archive listing name a map
// of a game type.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// A folder entry that discovery lists: a ".pk3" archive (any letter case) not beginning
// with "pak".
bool isCustomMapArchive(std::string_view fileName);

// The map names ("dir/stem") that a listing of archive entry paths, one per line, offers
// for a game-type tag, in listing order.
std::vector<std::string> listedMaps(std::string_view unzipOutput, int gameTypeTag);

}  // namespace corvane
