/*
 * Keeps a position in the list of sent commands, where one past the newest stands for the text
 * being typed.
 */
#include "app/CommandHistory.h"

namespace corvane {

void CommandHistory::record(const std::string& command) {
    if (!command.empty() && (commands_.empty() || commands_.back() != command)) {
        commands_.push_back(command);
        if (commands_.size() > capacity) commands_.pop_front();
    }
    position_ = commands_.size();
    typed_.clear();
}

CommandHistory::Recall CommandHistory::older(const std::string& typed) {
    if (position_ == 0) return {};
    // Saved only on leaving the typed text: with three commands, position 3 goes to 2, and newer
    // later gives the text back.
    if (position_ == commands_.size()) typed_ = typed;
    --position_;
    return {true, commands_[position_]};
}

CommandHistory::Recall CommandHistory::newer() {
    if (position_ >= commands_.size()) return {};
    ++position_;
    return {true, position_ == commands_.size() ? typed_ : commands_[position_]};
}

}  // namespace corvane
