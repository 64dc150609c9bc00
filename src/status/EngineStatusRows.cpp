#include "status/EngineStatusRows.h"

#include <array>
#include <optional>

#include "banlist/BanAddress.h"

namespace corvane {

namespace {

constexpr std::string_view engineHeading = "cl score ping name";

struct Run {
    std::size_t at = std::string_view::npos;
    std::size_t length = 0;
};

// The first runs of dashes in the dashes line: slot, score, ping and name.
std::array<Run, 4> dashRuns(std::string_view dashes) {
    std::array<Run, 4> runs{};
    std::size_t from = 0;
    for (Run& run : runs) {
        const std::size_t at = dashes.find('-', from);
        if (at == std::string_view::npos) break;
        const std::size_t end = std::min(dashes.find_first_not_of('-', at), dashes.size());
        run = {at, end - at};
        from = end;
    }
    return runs;
}

std::string_view under(std::string_view line, const Run& run) {
    if (run.at >= line.size()) return {};
    return line.substr(run.at, run.length);
}

std::string_view withoutTrailingBlanks(std::string_view text) {
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

}  // namespace

bool isEngineStatusHeading(std::string_view firstHeading) {
    return firstHeading.starts_with(engineHeading);
}

std::string withoutColourCodes(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '^' && i + 1 < text.size() && text[i + 1] != '^') {
            ++i;
            continue;
        }
        plain += text[i];
    }
    return plain;
}

PlayerRow engineStatusRow(std::string_view dashes, std::string_view line) {
    const std::array<Run, 4> runs = dashRuns(dashes);
    PlayerRow row;
    row.num = under(line, runs[0]);
    row.score = under(line, runs[1]);
    row.ping = under(line, runs[2]);

    // The name follows the ping and one blank: under its own dashes after a number, a
    // column further left after the engine's "CON " or "ZMB " of a client still connecting.
    std::size_t nameStart = runs[3].at;
    const std::size_t pingEnd = row.ping.find_last_not_of(' ');
    if (pingEnd != std::string::npos) {
        nameStart = runs[2].at + pingEnd + 2;
    } else if (nameStart == std::string_view::npos) {
        nameStart = 0;
        for (const Run& run : runs) {
            if (run.at != std::string_view::npos) nameStart = run.at + run.length + 1;
        }
    }
    const std::string_view rest = withoutTrailingBlanks(
        nameStart < line.size() ? line.substr(nameStart) : std::string_view{});
    // The rate is the last word, the address the word before it.
    const std::size_t rateBlank = rest.rfind(' ');
    const std::string_view beforeRate = withoutTrailingBlanks(
        rateBlank == std::string_view::npos ? std::string_view{} : rest.substr(0, rateBlank));
    const std::size_t addressBlank = beforeRate.rfind(' ');
    const std::string_view address =
        addressBlank == std::string_view::npos ? beforeRate : beforeRate.substr(addressBlank + 1);
    const std::string_view name = addressBlank == std::string_view::npos
                                      ? std::string_view{}
                                      : beforeRate.substr(0, addressBlank);

    // Trimmed before the codes go too: a "^" at the end of a name takes no padding with it.
    const std::string plainName = withoutColourCodes(withoutTrailingBlanks(name));
    row.name = withoutTrailingBlanks(plainName);
    const std::string plainAddress = withoutColourCodes(address);
    if (plainAddress == "bot") {
        row.ping = "bot";
        row.address = "IP Error";
    } else {
        row.address = canonicalAddress(plainAddress).value_or("IP Error");
    }
    return row;
}

}  // namespace corvane
