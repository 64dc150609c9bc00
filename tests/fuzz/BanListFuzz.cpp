// Any text as the ban list's string form: reading it back gives entries without spaces
// that join to a string reading back to the same entries.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "banlist/BanAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto entries = corvane::banListFromString(text);
    for (const auto& entry : entries) {
        if (entry.empty() || entry.find(' ') != std::string::npos) __builtin_trap();
    }
    const std::string joined = corvane::banListString(entries);
    if (joined.size() > text.size()) __builtin_trap();
    if (corvane::banListFromString(joined) != entries) __builtin_trap();
    // The candidate built from the first four pieces of the input is always a dotted quad.
    std::array<std::string, 4> fields;
    for (std::size_t i = 0; i < 4 && i < entries.size(); ++i) fields[i] = entries[i];
    const std::string candidate = corvane::banCandidate(fields);
    int dots = 0;
    for (const char c : candidate) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            __builtin_trap();
    }
    if (dots != 3) __builtin_trap();
    (void)corvane::isRefusedBanAddress(candidate);
    return 0;
}
