// The command field's memory: the last commands sent, recalled with the up and down keys
// as in a shell.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace corvane {

class CommandHistory {
  public:
    static constexpr std::size_t capacity = 50;

    // A sent command: kept unless empty or the same as the one before; the oldest goes
    // beyond capacity. Ends any browsing.
    void record(const std::string& command);

    // Up: the command one older than the one shown; nothing changes at the oldest. typed
    // is the field's text, kept while browsing so that Down past the newest gives it back.
    struct Recall {
        bool changed = false;
        std::string text;
    };
    Recall older(const std::string& typed);
    Recall newer();

    std::size_t size() const { return commands_.size(); }

  private:
    std::deque<std::string> commands_;  // oldest first
    std::size_t position_ = 0;          // commands_.size() while not browsing
    std::string typed_;
};

}  // namespace corvane
