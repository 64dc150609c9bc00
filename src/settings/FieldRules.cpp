/*
 * Three independent helpers that keep no state and leave their input unchanged.
 */
#include "settings/FieldRules.h"

#include <array>

#include "common/Text.h"

namespace corvane {

std::span<const std::string_view> sliderSyncKeys() {
    // Static storage keeps the returned span valid after the call.
    static constexpr std::array<std::string_view, 18> keys{
        "maxPingLabel",   "maxPlayersLabel",   "maxReconnectLabel", "minPingLabel",
        "netPortLabel",   "joinTimeLabel",     "respawnTimeLabel",  "spectateTimeLabel",
        "kickTimeLabel",  "muteMessagesLabel", "unmuteTimeLabel",   "fragLimitLabel",
        "timeLimitLabel", "roundLimitLabel",   "captureLimitLabel", "teamKillWarn",
        "teamKillKick",   "gravityLabel"};
    return keys;
}

bool isRconPasswordShort(std::string_view password) {
    // Exactly six code points are long enough; five are short.
    return codePointCount(password) < minimumRconPasswordLength;
}

std::string withoutQueryCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Both characters are ASCII, so filtering byte by byte leaves multi-byte UTF-8 sequences
        // whole: "a?b&c" becomes "abc".
        if (c != '?' && c != '&') out += c;
    }
    return out;
}

}  // namespace corvane
