#include "maps/ListedMaps.h"

#include "common/ConsoleComments.h"
#include "common/Text.h"

namespace corvane {

namespace {

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The rotation is a space-joined string, a map name stands inside quoted console commands
// and the map change sends it unquoted, so a name must not be able to break any of them:
// no blank, ";" or quote, and no comment mark, whose end would start a command of its own.
bool isUsableMapName(std::string_view name) {
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f || c == ';' || c == '"') return false;
    }
    return !holdsCommentMark(name);
}

bool dirAndStemAccepted(std::string_view dir, std::string_view stem, int tag) {
    const std::string d = toLowerAscii(dir);
    const std::string s = toLowerAscii(stem);
    switch (tag) {
        case 1:
        case 2:
        case 3:
            return d == "dm";
        case 4:
            return d == "obj";
        case 5:
            return d == "obj" && endsWith(s, "_tow");
        case 6:
            return d == "lib" && endsWith(s, "_lib");
        default:
            return false;
    }
}

}  // namespace

bool isCustomMapArchive(std::string_view fileName) {
    const std::string lower = toLowerAscii(fileName);
    return endsWith(lower, ".pk3") && !lower.starts_with("pak");
}

std::vector<std::string> listedMaps(std::string_view unzipOutput, int gameTypeTag) {
    std::vector<std::string> maps;
    for (const std::string& line : splitKeepingEmpty(unzipOutput, "\n")) {
        if (!endsWith(toLowerAscii(line), ".bsp")) continue;
        const std::vector<std::string> parts = splitKeepingEmpty(line, "/");
        // Only maps/dir/file names a map; deeper entries would lose their subfolder.
        if (parts.size() != 3 || toLowerAscii(parts[0]) != "maps") continue;
        const std::string& dir = parts[1];
        const std::string stem = parts[2].substr(0, parts[2].size() - 4);
        // "maps/dm/.bsp" would offer "dm/", a map the server cannot load.
        if (stem.empty()) continue;
        if (!dirAndStemAccepted(dir, stem, gameTypeTag)) continue;
        std::string name = dir + "/" + stem;
        if (isUsableMapName(name)) maps.push_back(std::move(name));
    }
    return maps;
}

}  // namespace corvane
