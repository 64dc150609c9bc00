// Any bytes as the listing tool's output: every map offered is a "dir/stem" name taken
// from the listing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "maps/ListedMaps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the game-type tag, including ones no game type has.
    const int tag = static_cast<int>(data[0] % 12) - 1;
    const std::string_view listing(reinterpret_cast<const char*>(data + 1), size - 1);
    for (const auto& map : corvane::listedMaps(listing, tag)) {
        if (map.size() > listing.size()) __builtin_trap();
        // One "dir/stem" with both halves, nothing that could break a quoted command.
        const std::size_t slash = map.find('/');
        if (slash == 0 || slash == std::string::npos || slash + 1 == map.size() ||
            map.find('/', slash + 1) != std::string::npos)
            __builtin_trap();
        for (const char c : map) {
            const auto u = static_cast<unsigned char>(c);
            if (u <= 0x20 || u == 0x7f || c == ';' || c == '"') __builtin_trap();
        }
    }
    (void)corvane::isCustomMapArchive(listing);
    return 0;
}
