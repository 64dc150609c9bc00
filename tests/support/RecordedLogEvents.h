// What a console log tells while it writes, recorded: the notices for the console and the
// files it opened. The log's thread records; the test's thread reads copies. Log test
// fixtures derive from it beside ::testing::Test.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "console/ConsoleLog.h"

namespace corvane::test {

class RecordedLogEvents {
  public:
    ConsoleLogEvents events() {
        return {[this](const std::string& text) {
                    std::lock_guard lock(mutex_);
                    notices_.push_back(text);
                },
                [this](const std::string& path) {
                    std::lock_guard lock(mutex_);
                    opened_.push_back(path);
                }};
    }
    std::vector<std::string> notices() {
        std::lock_guard lock(mutex_);
        return notices_;
    }
    std::vector<std::string> opened() {
        std::lock_guard lock(mutex_);
        return opened_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> notices_;
    std::vector<std::string> opened_;
};

}  // namespace corvane::test
