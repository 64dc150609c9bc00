/*
 * Compares each row's address with the entries of the space-separated ban list and builds the
 * texts and command for a kick. Nothing is sent here; the caller carries the actions out.
 */
#include "server/AutoKick.h"

#include "common/Text.h"
#include "server/ChatLine.h"
#include "server/LiveCommands.h"

namespace corvane {

std::vector<AutoKickAction> planAutoKick(std::vector<PlayerRow>& table,
                                         std::string_view bannedListString) {
    std::vector<AutoKickAction> actions;
    const auto banned = splitKeepingEmpty(bannedListString, " ");
    for (std::size_t i = 0; i < table.size(); ++i) {
        PlayerRow& row = table[i];
        for (const auto& entry : banned) {
            // A row can have an empty address; an empty entry must not ban it.
            if (entry.empty() || entry != row.address) continue;
            actions.push_back({i, "AUTOKICKED: " + row.name,
                               chatLine("---- " + row.name + " is AUTO-KICKED because " + entry +
                                        " is a banned IP address."),
                               kickCommand(row.num)});
            // Set only after the texts are built, so the first match still shows the player's
            // name. The inner loop goes on, so an address listed twice yields two actions.
            row.name = kAutoKickedMarker;
        }
    }
    return actions;
}

}  // namespace corvane
