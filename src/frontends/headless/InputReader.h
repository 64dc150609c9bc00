// Reads the headless program's commands from a descriptor (its standard input), one line
// each, on a thread of its own; the end of the input ends the thread and nothing else.
// The destructor wakes the thread and joins it.
//
// Threads: made and destroyed on the main thread; told on the reader's thread.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "common/UniqueFd.h"

namespace corvane::headless {

class InputReader {
  public:
    using Line = std::function<void(std::string line)>;
    InputReader(int fd, Line line);
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;
    ~InputReader();

  private:
    void read();

    int fd_;
    Line line_;
    UniqueFd wake_;
    std::thread thread_;
};

}  // namespace corvane::headless
