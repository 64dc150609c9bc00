// Any console text through the status answer's recogniser, checked against the plain
// reading, whole and fed in chunks whose sizes the input's first byte chooses.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "SimpleStatusParse.h"
#include "banlist/BanAddress.h"
#include "status/StatusParse.h"
#include "status/StatusRecogniser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = 1 + data[0] % 64;
    const std::string_view console(reinterpret_cast<const char*>(data) + 1, size - 1);
    const corvane::test::SimpleReading simple = corvane::test::simpleReadStatus(console);
    const corvane::StatusReading reading = corvane::readStatus(console);
    if (!corvane::test::sameReading(reading, simple)) __builtin_trap();
    corvane::StatusRecogniser recogniser;
    recogniser.start(true);
    for (std::size_t at = 0; at < console.size(); at += chunk) {
        recogniser.feed(console.substr(at, chunk));
    }
    if (!corvane::test::sameReading(recogniser.reading(), simple)) __builtin_trap();
    if (const auto& answer = reading.answer; answer && answer->players) {
        // Every row is cut from one line; nothing may reach outside it. In the engine
        // family's layout an address is always one a ban can be compared by.
        const corvane::StatusListing& listing = *answer->players;
        const bool engine = simple.answer && simple.answer->engineLayout;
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
