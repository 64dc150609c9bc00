// Reads the headless program's commands from a descriptor (its standard input), one line
// each, on a thread of its own; the end of the input ends the thread and nothing else. A
// last line without its line feed is taken at the end. A line longer than kMaxInputLine is
// discarded whole, up to and including its line feed, and said once: its tail is never
// taken for a command, and the reader holds at most one line's worth of input.
// The destructor wakes the thread and joins it.
//
// Threads: made and destroyed on the main thread; line and report are told on the
// reader's thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <thread>

#include "common/UniqueFd.h"

namespace corvane::headless {

// As long as a line the control socket takes.
inline constexpr std::size_t kMaxInputLine = 64 * 1024;

class InputReader {
  public:
    using Line = std::function<void(std::string line)>;
    // One line for standard error.
    using Report = std::function<void(const std::string& line)>;
    InputReader(int fd, Line line, Report report = {});
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;
    ~InputReader();

  private:
    void read();
    // Takes one piece of input: every line it ends goes to line_.
    void take(std::string_view bytes);

    int fd_;
    Line line_;
    Report report_;
    UniqueFd wake_;
    std::string pending_;      // the reader's: the line so far, never past kMaxInputLine
    bool discarding_ = false;  // the reader's: the line so far was too long
    std::thread thread_;
};

}  // namespace corvane::headless
