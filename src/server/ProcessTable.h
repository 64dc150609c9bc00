// The names of the processes running on the machine, and the check that refuses a second
// game server.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class ProcessTable {
  public:
    virtual ~ProcessTable() = default;
    virtual std::vector<std::string> processNames() const = 0;
};

// Linux: /proc/<pid>/comm of every process. comm is readable for every process of every
// user (exe and cmdline of other users' processes are not), and the kernel cuts it to 15
// characters, which leaves the 13 of "mohaab_server" whole.
class ProcFsProcessTable final : public ProcessTable {
  public:
    explicit ProcFsProcessTable(std::string procRoot = "/proc") : procRoot_(std::move(procRoot)) {}
    std::vector<std::string> processNames() const override;

  private:
    std::string procRoot_;
};

// True when a running process is named exactly (case and length) name.
bool processRuns(const ProcessTable& table, std::string_view name);

// True when a process named "mohaab_server" runs, whoever started it.
bool gameProcessRuns(const ProcessTable& table);

}  // namespace corvane
