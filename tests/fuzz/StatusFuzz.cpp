// Any console text through the status parse, checked against the plain reading.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "SimpleStatusParse.h"
#include "server/StatusParse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view console(reinterpret_cast<const char*>(data), size);
    const corvane::StatusReading reading = corvane::readStatus(console);
    if (!corvane::test::sameReading(reading, corvane::test::simpleReadStatus(console)))
        __builtin_trap();
    if (const auto& answer = reading.answer; answer && answer->players) {
        // Every row is cut from one line; nothing may reach outside it.
        const corvane::StatusListing& listing = *answer->players;
        for (std::size_t i = 0; i < listing.size(); ++i) {
            if (listing[i].num.size() > 3 || listing[i].score.size() > 5) __builtin_trap();
        }
    }
    return 0;
}
