// The files of the console log: where they live, how they are named, which of them the
// limits remove, and the file-system calls the log makes, replaceable by tests.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/UniqueFd.h"
#include "server/WallClock.h"

namespace corvane {

inline constexpr mode_t logFileMode = 0600;
inline constexpr mode_t logFolderMode = 0700;

// $XDG_STATE_HOME/corvane/logs, falling back to ~/.local/state/corvane/logs. A relative
// XDG_STATE_HOME is ignored, as the base-directory rules ask.
std::string defaultConsoleLogFolder();

// The folder name a document's logs go to: its file stem ("Night.crv" gives "Night"),
// "Untitled" for a document never saved or a name that cannot be a folder.
std::string consoleLogStem(std::string_view documentPath);

// "2024-03-09.log" (index 0), "2024-03-09.1.log", "2024-03-09.2.log", ...
std::string logFileName(CivilDate date, int index);

struct LogFileName {
    CivilDate date;
    int index = 0;
};
// The date and index of one of the log's own file names; nothing for any other name.
std::optional<LogFileName> parseLogFileName(std::string_view name);

struct LogFileEntry {
    std::string name;
    LogFileName id;
    std::uint64_t bytes = 0;
};

// The names to remove so that the folder keeps only files of the last `days` days
// (today counts as one) and, with the file `keep` (the one being written, never
// removed) allowed to grow to reserveBytes, at most limitBytes in all. Oldest first.
std::vector<std::string> filesOverLimits(std::vector<LogFileEntry> files, CivilDate today, int days,
                                         std::uint64_t limitBytes, std::uint64_t reserveBytes,
                                         std::string_view keep);

// The file to write lines of `date` to: the newest file of that day while it has room
// below fileBytes, else the next index.
LogFileName fileToAppend(const std::vector<LogFileEntry>& files, CivilDate date,
                         std::uint64_t fileBytes);

struct FolderEntry {
    std::string name;
    std::uint64_t bytes = 0;
    mode_t mode = 0;
    bool regular = false;
};

// The system calls of the log. Errors are errno values (0 is success). The log calls
// them on its own thread only.
class LogFiles {
  public:
    virtual ~LogFiles() = default;
    virtual int makeFolder(const std::string& path, mode_t mode);   // EEXIST when it is there
    virtual int folderMode(const std::string& path, mode_t& mode);  // the mode of a folder
    virtual int setMode(const std::string& path, mode_t mode);
    // Opens for appending (and reading its end), creating with mode; never follows a
    // symbolic link.
    virtual int openAppend(const std::string& path, mode_t mode, UniqueFd& fd);
    virtual int fileInfo(int fd, std::uint64_t& bytes, mode_t& mode);
    virtual int setMode(int fd, mode_t mode);
    virtual int readAt(int fd, char* buffer, std::size_t size, std::uint64_t offset,
                       std::size_t& got);
    // Writes all of data, or fails with the reason; written tells how much got out.
    virtual int write(int fd, std::string_view data, std::size_t& written);
    virtual int list(const std::string& folder, std::vector<FolderEntry>& entries);
    virtual int remove(const std::string& path);
};

LogFiles& systemLogFiles();

// Makes the folder and any missing parents (new ones 0700) and gives the folder itself
// mode 0700 when it has another. 0, or the errno of the step that failed.
int prepareLogFolder(LogFiles& files, const std::string& folder);

}  // namespace corvane
