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
#include "console/WallClock.h"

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
    // The user's own and with no other link: the log may go on in it. Another's file is
    // never listed.
    bool appendable = true;
};

// The names to remove so that the folder keeps only files of the last `days` days
// (today counts as one) and, with the file `keep` (the one being written, never
// removed) allowed to grow to reserveBytes, at most limitBytes in all. Oldest first.
std::vector<std::string> filesOverLimits(std::vector<LogFileEntry> files, CivilDate today, int days,
                                         std::uint64_t limitBytes, std::uint64_t reserveBytes,
                                         std::string_view keep);

// The file to write lines of `date` to: the newest file of that day while it has room
// below fileBytes and is appendable, else the next index.
LogFileName fileToAppend(const std::vector<LogFileEntry>& files, CivilDate date,
                         std::uint64_t fileBytes);

struct FolderEntry {
    std::string name;
    std::uint64_t bytes = 0;
    mode_t mode = 0;
    bool regular = false;  // not a link, a folder or anything else
    uid_t owner = 0;
    nlink_t links = 0;
};

// What the log needs to know of an open file or folder.
struct FileInfo {
    std::uint64_t bytes = 0;
    mode_t mode = 0;  // the permission bits
    bool regular = false;
    bool folder = false;
    bool link = false;  // only from linkInfo
    uid_t owner = 0;
    nlink_t links = 0;
};

// The system calls of the log, on open folders so that no path is looked up twice: a
// link put in the way between a check and its use changes nothing. Errors are errno
// values (0 is success). The log calls them on its own thread only. at is an open
// folder, or AT_FDCWD for an absolute name.
class LogFiles {
  public:
    virtual ~LogFiles() = default;
    // The folder name in at; follow says whether a symbolic link there is followed.
    virtual int openFolder(int at, const std::string& name, bool follow, UniqueFd& fd);
    virtual int makeFolder(int at, const std::string& name, mode_t mode);  // EEXIST when there
    // The entry itself, a symbolic link not followed.
    virtual int linkInfo(int at, const std::string& name, FileInfo& info);
    virtual int info(int fd, FileInfo& info);
    virtual int setMode(int fd, mode_t mode);
    // Opens for appending (and reading its end), creating with mode; never follows a
    // symbolic link.
    virtual int openAppend(int folder, const std::string& name, mode_t mode, UniqueFd& fd);
    // Opens an existing file to change its mode; never follows a link, never waits.
    virtual int openExisting(int folder, const std::string& name, UniqueFd& fd);
    virtual int readAt(int fd, char* buffer, std::size_t size, std::uint64_t offset,
                       std::size_t& got);
    // Writes all of data, or fails with the reason; written tells how much got out.
    virtual int write(int fd, std::string_view data, std::size_t& written);
    virtual int list(int folder, std::vector<FolderEntry>& entries);
    virtual int remove(int folder, const std::string& name);
};

LogFiles& systemLogFiles();

// The user the log works for: its files and folders are this user's own.
uid_t logOwner();

// Opens the folder (an absolute path), making it and any missing parents (new ones 0700).
// Corvane's own folders on the way (from its state folder down when the folder lies in it,
// else the folder itself) must be the user's own, each a folder or a symbolic link of the
// user's to a folder of the user's, and each gets mode 0700; a folder above them is taken
// as it is, a link or not. 0, or the errno of the step that failed (EPERM for a folder or
// link of another user).
int openLogFolder(LogFiles& files, const std::string& folder, UniqueFd& fd);
// The same for one folder of Corvane's own, name in the open folder parent.
int openOwnFolder(LogFiles& files, int parent, const std::string& name, UniqueFd& fd);

// openLogFolder, the folder closed again.
int prepareLogFolder(LogFiles& files, const std::string& folder);

}  // namespace corvane
