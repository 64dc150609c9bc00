// The maps the game ships with, per game-type tag: the default rotations and the start
// of every available list.
#pragma once

#include <span>
#include <string_view>

namespace corvane {

enum class BuiltinVariant {
    rotation,       // the default rotation of a game type
    availableList,  // the start of the available list: tags 1-3 add the seven dm maps
};

// The built-in maps of a tag in table order; empty for a tag without maps.
std::span<const std::string_view> builtinMaps(int gameTypeTag, BuiltinVariant variant);

}  // namespace corvane
