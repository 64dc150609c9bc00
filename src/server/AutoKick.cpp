#include "server/AutoKick.h"

#include "banlist/BanAddress.h"
#include "common/Text.h"
#include "console/ChatLine.h"
#include "server/LiveCommands.h"

namespace corvane {

std::vector<AutoKickAction> planAutoKick(std::vector<PlayerRow>& table,
                                         std::string_view bannedListString) {
    std::vector<AutoKickAction> actions;
    const auto banned = splitKeepingEmpty(bannedListString, " ");
    // An IPv6 ban matches however either side writes the address; the rest match exactly.
    std::vector<std::string> bannedAddresses;
    bannedAddresses.reserve(banned.size());
    for (const auto& entry : banned) bannedAddresses.push_back(comparedAddress(entry));
    for (std::size_t i = 0; i < table.size(); ++i) {
        PlayerRow& row = table[i];
        const std::string address = comparedAddress(row.address);
        for (std::size_t e = 0; e < banned.size(); ++e) {
            const std::string& entry = banned[e];
            // A row can have an empty address; an empty entry must not ban it.
            if (entry.empty() || bannedAddresses[e] != address) continue;
            actions.push_back({i, "AUTOKICKED: " + row.name,
                               chatLine("---- " + row.name + " is AUTO-KICKED because " + entry +
                                        " is a banned IP address."),
                               kickCommand(row.num)});
            row.name = kAutoKickedMarker;
        }
    }
    return actions;
}

}  // namespace corvane
