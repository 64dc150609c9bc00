// The administrator's actions on the running server (kick, ban, map, bots, quit) and the
// auto-kick pass of the supervision thread, carried out through the console channel.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Clock.h"
#include "common/Platform.h"
#include "model/Controls.h"
#include "server/CommandSource.h"
#include "server/PlayerRow.h"
#include "server/ServerSession.h"

namespace corvane {

class LiveActions {
  public:
    // Hands lines over to the console together, to be sent in this order with nothing
    // between them; on the main thread it returns at once.
    using Talk = std::function<void(std::vector<std::string> lines, const CommandSource& source)>;
    // Runs the function once the lines handed over so far have gone out and the delay
    // has passed; it may run on another thread and only touches the model.
    using Later = std::function<void(Duration delay, std::function<void()> then)>;

    LiveActions(Controls& controls, Platform& platform, ServerSession& session, Talk talkToServer,
                Later later, std::function<void()> checkBotsValue);

    // Main thread, never pausing it. Kick and ban act on the one selected row of the
    // player list, and on nothing when the list no longer shows the table the selection
    // was made in.
    void manKickPlayer();
    void manBanPlayer();
    void changeMapButtonControl();
    void changeMap();
    void changeBotsAmount();
    // False when the administrator kept the server running ("Cancel").
    // ask: the players-connected question; a signal to end the program does not ask.
    bool quitGame(bool ask = true);

    // Supervision thread, right after a poll: kicks every player whose address is banned.
    void autoKickPlayers();

    // The selected row as the list shows it now, with the table generation it belongs to.
    struct Selected {
        PlayerRow row;
        std::size_t index = 0;
        std::uint64_t generation = 0;
    };
    std::optional<Selected> selectedRow() const;

    // The actions themselves, on what the caller chose, without a question. Main thread.
    void kick(const Selected& player, const CommandSource& source);
    // False (and nothing done) for a row whose address is "IP Error".
    bool ban(const Selected& player, const CommandSource& source);
    void sendMap(std::string_view map, const CommandSource& source);
    // The text as the bots field holds it, sent as it stands.
    void sendBots(std::string_view bots, const CommandSource& source);
    void sendQuit(const CommandSource& source);

  private:
    void redrawPlayerTable();
    void stopSpinnerAfterLines();
    void setStatusBlue(std::string text);

    Controls& controls_;
    Platform& platform_;
    ServerSession& session_;
    Talk talk_;
    Later later_;
    std::function<void()> checkBotsValue_;
};

}  // namespace corvane
