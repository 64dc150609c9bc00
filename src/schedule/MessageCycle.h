// The rotating server messages: the administrator's lines one by one, then the advertising
// line, then a pause of servMessTime minutes before the next cycle.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Clock.h"

namespace corvane {

inline constexpr const char* kWaitingForFirstMessage = "[Waiting to send first message.]";

// "*** this server is run by Corvane for Mac OSX! (" + host + ") ***"
std::string advertisingLine(std::string_view siteHost);

// The lines of servMessText (split at every line feed, empty pieces kept) followed by the
// advertising line.
std::vector<std::string> buildMessageList(std::string_view servMessText, std::string_view siteHost);

class MessageCycle {
  public:
    struct Step {
        std::optional<std::string> command;  // the "say" line to send
        std::optional<std::string> display;  // the new text of currentServMess
    };

    // Both deadlines start servMessTime minutes after start.
    MessageCycle(std::string_view servMessText, std::string_view siteHost, TimePoint start,
                 int servMessTime);

    // One tick's message step; servMessTime (minutes) and servMessWait (seconds) as the
    // settings read now. Call it only while messages are enabled: not calling it holds the
    // cycle where it is.
    Step step(TimePoint now, int servMessTime, int servMessWait);

    // The step after this time may have something to do; none before.
    TimePoint nextDue() const { return std::max(cycleDeadline_, lineDeadline_); }

    const std::vector<std::string>& messages() const { return messages_; }
    std::size_t position() const { return position_; }

  private:
    std::vector<std::string> messages_;
    std::size_t position_ = 0;
    TimePoint cycleDeadline_;
    TimePoint lineDeadline_;
};

}  // namespace corvane
