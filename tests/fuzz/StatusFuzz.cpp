// Any console text through the status parse, checked against the plain reading.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "SimpleStatusParse.h"
#include "banlist/BanAddress.h"
#include "server/StatusParse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view console(reinterpret_cast<const char*>(data), size);
    const corvane::StatusReading reading = corvane::readStatus(console);
    if (!corvane::test::sameReading(reading, corvane::test::simpleReadStatus(console)))
        __builtin_trap();
    if (const auto& answer = reading.answer; answer && answer->players) {
        // Every row is cut from one line; nothing may reach outside it. In the engine
        // family's layout an address is always one a ban can be compared by.
        const corvane::StatusListing& listing = *answer->players;
        const std::size_t feed = console.rfind("\nmap: ");
        const std::size_t map = feed != std::string_view::npos ? feed + 1 : 0;
        const std::string_view heading = console.substr(console.find('\n', map) + 1);
        const bool engine = heading.starts_with("cl score ping name");
        for (std::size_t i = 0; i < listing.size(); ++i) {
            const corvane::StatusListing::Row row = listing[i];
            if (engine) {
                const std::optional<std::string> canonical = corvane::canonicalAddress(row.address);
                if (row.address != "IP Error" && canonical != row.address) __builtin_trap();
                if (!row.name.empty() && row.name.back() == ' ') __builtin_trap();
            } else if (row.num.size() > 3 || row.score.size() > 5) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
