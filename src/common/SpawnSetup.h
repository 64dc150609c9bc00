// posix_spawn's attribute and file-action objects, released however the caller leaves.
// Any thread; one object per spawn.
#pragma once

#include <spawn.h>

namespace corvane {

class SpawnSetup {
  public:
    SpawnSetup() {
        const int attr = posix_spawnattr_init(&attr_);
        const int actions = posix_spawn_file_actions_init(&actions_);
        attrOk_ = attr == 0;
        actionsOk_ = actions == 0;
        error_ = attr != 0 ? attr : actions;
    }
    ~SpawnSetup() {
        if (attrOk_) posix_spawnattr_destroy(&attr_);
        if (actionsOk_) posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    bool ok() const { return attrOk_ && actionsOk_; }
    // The error number of the first setup that failed (the calls return it; errno is not set).
    int error() const { return error_; }
    posix_spawnattr_t* attr() { return &attr_; }
    posix_spawn_file_actions_t* actions() { return &actions_; }

  private:
    posix_spawnattr_t attr_{};
    posix_spawn_file_actions_t actions_{};
    bool attrOk_ = false;
    bool actionsOk_ = false;
    int error_ = 0;
};

}  // namespace corvane
