// The names of the processes running on the machine, and the check that refuses a second
// game server. Any thread: every call reads /proc afresh and keeps nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// A running process as an administrator needs it to find it: its id and executable.
struct RunningProcess {
    int pid = 0;
    std::string executable;  // empty when the system does not tell
};

class ProcessTable {
  public:
    virtual ~ProcessTable() = default;
    virtual std::vector<std::string> processNames() const = 0;
    // The processes named exactly name. A table that knows only names answers none.
    virtual std::vector<RunningProcess> processesNamed(std::string_view) const { return {}; }
    // The processes whose executable lies inside folder (at any depth), this program's own
    // process never among them. A table that knows only names answers none.
    virtual std::vector<RunningProcess> processesRunningFrom(const std::string&) const {
        return {};
    }
    // The process with this id, when it runs and the table can tell.
    virtual std::optional<RunningProcess> process(int) const { return std::nullopt; }
};

// Linux: /proc/<pid>/comm of every process. comm is readable for every process of every
// user (exe and cmdline of other users' processes are not), and the kernel cuts it to 15
// characters, which leaves the 13 of "mohaab_server" whole.
class ProcFsProcessTable final : public ProcessTable {
  public:
    explicit ProcFsProcessTable(std::string procRoot = "/proc") : procRoot_(std::move(procRoot)) {}
    std::vector<std::string> processNames() const override;
    // The executable from /proc/<pid>/exe, or else the first word of its command line.
    std::vector<RunningProcess> processesNamed(std::string_view name) const override;
    // From the exe links, which only the user's own processes let us read.
    std::vector<RunningProcess> processesRunningFrom(const std::string& folder) const override;
    std::optional<RunningProcess> process(int pid) const override;

  private:
    std::string procRoot_;
};

// True when a process other than leader, and not a zombie, belongs to process group group;
// true as well when procRoot cannot be read, since nothing then says the group is empty.
bool processGroupHasOthers(int group, int leader, const std::string& procRoot = "/proc");

// True when a running process is named exactly (case and length) name.
bool processRuns(const ProcessTable& table, std::string_view name);

// True when a game server of gameFolder runs: a process named "mohaab_server", whoever
// started it, or one whose executable lies inside the folder (an engine that a wrapper
// script execs under a name of its own), never this program itself.
bool gameProcessRuns(const ProcessTable& table, const std::string& gameFolder);

// "\nProcess %d: %@" for each of those game servers, so the administrator can find it.
std::string runningGameProcessesText(const ProcessTable& table, const std::string& gameFolder);

// "\nProcess %d: %@" for one process; "\nProcess %d" alone when the table cannot tell its
// executable, and nothing for the id 0.
std::string processText(const ProcessTable& table, int pid);

}  // namespace corvane
