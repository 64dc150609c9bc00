// The newest console text of a run, as a stream whose every character has its offset since
// the control socket opened: a subscriber gets what is kept from the offset it asks for.
// Not thread-safe; its owner locks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// The console text a run keeps for a new subscriber.
inline constexpr std::size_t kKeptConsoleBytes = 16 * 1024;

class ConsoleBacklog {
  public:
    explicit ConsoleBacklog(std::size_t keep = kKeptConsoleBytes) : keep_(keep) {}

    void append(std::string_view text);
    // The offset the next character will have.
    std::uint64_t total() const { return total_; }

    struct Since {
        std::uint64_t offset = 0;  // where text begins
        std::string text;
        // Text between the asked offset and what is kept is gone (or the offset was never
        // this stream's): the subscriber should start afresh.
        bool gap = false;
    };
    Since since(std::uint64_t from) const;

  private:
    std::size_t keep_;
    std::string kept_;  // the newest characters, between keep_ and twice as many
    std::uint64_t total_ = 0;
};

}  // namespace corvane
