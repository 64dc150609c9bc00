// Any console text through the status parse.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/StatusParse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view console(reinterpret_cast<const char*>(data), size);
    if (auto answer = corvane::parseStatus(console); answer && answer->players) {
        // Every row is cut from one line; nothing may reach outside it.
        for (const auto& row : *answer->players) {
            if (row.num.size() > 3 || row.score.size() > 5) __builtin_trap();
        }
    }
    return 0;
}
