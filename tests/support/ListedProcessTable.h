// A process table for in-process tests: the names it lists and nothing of the machine, so
// a launch neither sees nor is refused by servers that other programs run. Any thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "process/ProcessTable.h"

namespace corvane::test {

class ListedProcessTable final : public ProcessTable {
  public:
    explicit ListedProcessTable(std::vector<std::string> names = {}) : names_(std::move(names)) {}
    void setNames(std::vector<std::string> names) {
        const std::lock_guard lock(mutex_);
        names_ = std::move(names);
    }
    std::vector<std::string> processNames() const override {
        const std::lock_guard lock(mutex_);
        return names_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> names_;
};

}  // namespace corvane::test
