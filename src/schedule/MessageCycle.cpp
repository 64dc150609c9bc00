/*
 * Each step hands out at most one list entry. While a list is being worked through the cycle
 * deadline stays in the past, so the line deadline alone paces the entries; once the position runs
 * off the end, both are set anew for the pause.
 */
#include "schedule/MessageCycle.h"

#include "common/Text.h"
#include "console/ChatLine.h"
#include "schedule/SupervisionDeadlines.h"

namespace corvane {

namespace {

Duration minutes(int count) {
    return Duration(60.0 * count);
}

}  // namespace

std::string advertisingLine(std::string_view siteHost) {
    return "*** this server is run by Corvane for Mac OSX! (" + std::string(siteHost) + ") ***";
}

std::vector<std::string> buildMessageList(std::string_view servMessText,
                                          std::string_view siteHost) {
    auto list = splitKeepingEmpty(servMessText, "\n");
    list.push_back(advertisingLine(siteHost));
    return list;
}

// lineDeadline_ copies cycleDeadline_, so cycleDeadline_ must stay declared before it in the
// class.
MessageCycle::MessageCycle(std::string_view servMessText, std::string_view siteHost,
                           TimePoint start, int servMessTime)
    : messages_(buildMessageList(servMessText, siteHost)),
      cycleDeadline_(start + minutes(servMessTime)),
      lineDeadline_(cycleDeadline_) {}

MessageCycle::Step MessageCycle::step(TimePoint now, int servMessTime, int servMessWait) {
    Step result;
    if (!hasPassed(cycleDeadline_, now) || !hasPassed(lineDeadline_, now)) return result;
    if (position_ < messages_.size()) {
        const std::string& entry = messages_[position_];
        // Worked out before position_ advances; afterwards the last but one entry would pass for
        // the advertising line.
        const bool isAdvertising = position_ + 1 == messages_.size();
        ++position_;
        // An empty line costs no wait: the next entry goes out at the next tick.
        if (entry.empty()) return result;
        if (!isAdvertising) result.display = entry;
        result.command = chatLine(entry);
        // From the previous deadline, so a slow tick does not stretch the whole cycle.
        lineDeadline_ += Duration(servMessWait);
        return result;
    }
    // Reached one servMessWait after the advertising line: with two non-empty lines, 20 s and 10
    // minutes, punctual ticks send at 600, 620 and 640 s, and the one at 660 s sets 1260 s.
    cycleDeadline_ = now + minutes(servMessTime);
    lineDeadline_ = cycleDeadline_;
    position_ = 0;
    return result;
}

}  // namespace corvane
