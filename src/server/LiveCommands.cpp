/*
 * Builds the texts of live actions from a player row or a field, without sending or storing
 * anything. The plans are plain strings, and the caller decides when each one is shown or sent.
 */
#include "server/LiveCommands.h"

#include "common/IntegerValue.h"
#include "console/ChatLine.h"

namespace corvane {

std::string kickCommand(std::string_view num) {
    // Going through an integer keeps any other text in num out of the command.
    return "clientkick " + std::to_string(integerValue(num));
}

KickPlan manualKick(const PlayerRow& row) {
    // The values follow the field order of KickPlan: status, announcement, command. All are
    // strings, so a swapped pair would still compile.
    return {"Kicked: " + row.name, chatLine("---- The admin is kicking " + row.name + "..."),
            kickCommand(row.num)};
}

std::optional<BanPlan> planBan(const PlayerRow& row, std::string_view bannedListString) {
    if (row.address == "IP Error") return std::nullopt;
    BanPlan plan;
    plan.alertTitle = "This IP (" + row.address + ") will be banned";
    plan.alertMessage =
        "The player is named: " + row.name + "\nClick OK to ban this player immediately.";
    plan.announcement =
        chatLine("---- " + row.name +
                 " is BANNED from this server by the admin and will be kicked within 30 seconds.");
    plan.statusText = "BANNED: " + row.name;
    // Based on the list as passed in; it does not follow later changes to that list.
    plan.newBannedListString = appendedBanList(bannedListString, row.address);
    return plan;
}

std::string appendedBanList(std::string_view bannedListString, std::string_view address) {
    std::string list(bannedListString);
    // The single space is what planAutoKick splits on: "A" plus "B" gives "A B". Duplicates are
    // not looked for, so a repeated address becomes a second entry.
    if (!list.empty()) list += ' ';
    list += address;
    return list;
}

LiveCommand mapChange(std::string_view mapTitle) {
    return {"Changing the current map...",
            chatLine("---- The admin is changing the current map..."),
            "map " + std::string(mapTitle)};
}

LiveCommand botsChange(std::string_view botsText) {
    const std::string bots(botsText);
    return {"Changed the amount of bots...",
            chatLine("---- The admin has changed the number of bots to " + bots + "..."),
            "set bot_minplayers " + bots};
}

QuitPlan quitNotice() {
    // Holds no command, since LiveActions::sendQuit leaves the quit itself to the supervision
    // loop.
    return {"Please wait, server is going down...",
            chatLine("---- The admin is quitting the server...")};
}

}  // namespace corvane
