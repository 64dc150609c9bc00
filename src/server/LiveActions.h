// The administrator's actions on the running server (kick, ban, map, bots, quit) and the
// auto-kick pass of the supervision thread, carried out through the console channel. The
// run API decides what they act on; the map button follows the live map pop-up here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Clock.h"
#include "model/Controls.h"
#include "run/CommandSource.h"
#include "run/PlayerRow.h"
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

    LiveActions(Controls& controls, ServerSession& session, Talk talkToServer, Later later);

    // Main thread: the map button and menu item are on for a real map only.
    void changeMapButtonControl();

    // Supervision thread, right after a poll: kicks every player whose address is banned.
    void autoKickPlayers();

    // A row of the current table, with the table generation it belongs to.
    struct Selected {
        PlayerRow row;
        std::size_t index = 0;
        std::uint64_t generation = 0;
    };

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
    ServerSession& session_;
    Talk talk_;
    Later later_;
};

}  // namespace corvane
