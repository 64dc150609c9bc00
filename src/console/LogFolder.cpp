/*
 * Names, chooses and opens the files of the console log. The naming and limit functions work on
 * names, dates and sizes alone, so a listing has to be turned into LogFileEntry values before
 * fileToAppend and filesOverLimits can judge it. LogFiles wraps the system calls and hands back
 * errno values. openLogFolder walks a path through it one component at a time, from an open "/"
 * down, and leaves each folder of Corvane's own to openOwnFolder, which opens first and then
 * checks the descriptor it got.
 */
#include "console/LogFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "common/XdgFolders.h"

namespace corvane {

std::string defaultConsoleLogFolder() {
    return corvaneStateFolder() + "/logs";
}

std::string consoleLogStem(std::string_view documentPath) {
    const auto slash = documentPath.rfind('/');
    std::string_view name =
        slash == std::string_view::npos ? documentPath : documentPath.substr(slash + 1);
    // A leading dot belongs to the name (".night" stays ".night"), as in std::filesystem.
    const auto dot = name.rfind('.');
    // Only the last extension goes: "a.tar.gz" gives "a.tar".
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    // Checked after the cut, because the cut itself can leave a bad name: "..crv" becomes ".". A
    // path ending in a slash leaves an empty name, and a NUL would end the name early in the
    // system calls.
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos)
        return "Untitled";
    return std::string(name);
}

std::string logFileName(CivilDate date, int index) {
    std::string name = formatDate(date);
    if (index > 0) {
        name += '.';
        name += std::to_string(index);
    }
    name += ".log";
    return name;
}

namespace {

// Reads exactly count digits. They are checked one by one first because from_chars alone would
// take a minus sign or stop early; callers ask for at most six, which fit an int. On false, value
// is unchanged.
bool digitsAt(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    for (std::size_t i = at; i < at + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    std::from_chars(text.data() + at, text.data() + at + count, value);
    return true;
}

}  // namespace

std::optional<LogFileName> parseLogFileName(std::string_view name) {
    LogFileName id;
    // 14 is the shortest name, ten characters of date and ".log"; testing it first makes the fixed
    // positions below readable.
    if (name.size() < 14 || name[4] != '-' || name[7] != '-') return std::nullopt;
    if (!digitsAt(name, 0, 4, id.date.year) || !digitsAt(name, 5, 2, id.date.month) ||
        !digitsAt(name, 8, 2, id.date.day))
        return std::nullopt;
    if (id.date.month < 1 || id.date.month > 12 || id.date.day < 1 || id.date.day > 31)
        return std::nullopt;
    std::string_view rest = name.substr(10);
    if (rest == ".log") return id;
    if (rest.size() < 6 || rest[0] != '.' || !rest.ends_with(".log")) return std::nullopt;
    // Drops the leading dot and the final ".log", five characters: ".12.log" has 7, so 2 remain,
    // "12".
    const std::string_view number = rest.substr(1, rest.size() - 5);
    // A leading zero is refused because logFileName never writes one: index 0 has no number at
    // all, so "2024-03-09.0.log" is not taken for a log file.
    if (number.empty() || number.size() > 6 || number[0] == '0') return std::nullopt;
    if (!digitsAt(number, 0, number.size(), id.index)) return std::nullopt;
    return id;
}

namespace {

// Compares the index as a number, so index 10 comes after index 2, which sorting by name would
// reverse.
bool older(const LogFileEntry& a, const LogFileEntry& b) {
    if (a.id.date != b.id.date) return a.id.date < b.id.date;
    return a.id.index < b.id.index;
}

}  // namespace

std::vector<std::string> filesOverLimits(std::vector<LogFileEntry> files, CivilDate today, int days,
                                         std::uint64_t limitBytes, std::uint64_t reserveBytes,
                                         std::string_view keep) {
    std::sort(files.begin(), files.end(), older);
    // Today counts as a day: with days 14 and today 2024-03-14, the oldest date kept is
    // 2024-03-01. Zero or less is treated as 1, so today's files never go for their age.
    const CivilDate oldestKept = addDays(today, -(std::max(days, 1) - 1));
    std::vector<std::string> remove;
    std::uint64_t keepBytes = reserveBytes;
    std::uint64_t total = 0;
    // Points into files, which must not be changed or sorted again from here on.
    std::vector<const LogFileEntry*> kept;
    for (const auto& file : files) {
        if (file.name == keep) {
            // The file being written counts as if already grown to its reserve, or at its real
            // size if that is larger. When it is not listed yet, the reserve is counted all the
            // same.
            keepBytes = std::max(reserveBytes, file.bytes);
        } else if (file.id.date < oldestKept) {
            remove.push_back(file.name);
        } else {
            kept.push_back(&file);
            total += file.bytes;
        }
    }
    total += keepBytes;
    // Removes from the oldest until the total fits. With a limit of 100, a reserve of 10 and files
    // of 40, 40 and 30, the total is 120; removing the first leaves 80 and the loop stops. If the
    // kept file alone exceeds the limit, all the others go.
    for (const LogFileEntry* file : kept) {
        if (total <= limitBytes) break;
        remove.push_back(file->name);
        total -= file->bytes;
    }
    return remove;
}

LogFileName fileToAppend(const std::vector<LogFileEntry>& files, CivilDate date,
                         std::uint64_t fileBytes) {
    const LogFileEntry* newest = nullptr;
    // Looks for the highest index, not the first file with room, so later lines never land in an
    // earlier file. With indexes 0 and 2 present, a full 2 leads to 3, and the gap at 1 stays.
    for (const auto& file : files)
        if (file.id.date == date && (!newest || file.id.index > newest->id.index)) newest = &file;
    if (!newest) return {date, 0};
    if (newest->bytes < fileBytes && newest->appendable) return newest->id;
    return {date, newest->id.index + 1};
}

namespace {

void fill(const struct stat& st, FileInfo& info) {
    info.bytes = static_cast<std::uint64_t>(st.st_size);
    // Keeps the set-id and sticky bits too, so a folder with mode 02700 does not pass for 0700 in
    // openOwnFolder.
    info.mode = st.st_mode & 07777;
    info.regular = S_ISREG(st.st_mode);
    info.folder = S_ISDIR(st.st_mode);
    info.link = S_ISLNK(st.st_mode);
    info.owner = st.st_uid;
    info.links = st.st_nlink;
}

}  // namespace

int LogFiles::openFolder(int at, const std::string& name, bool follow, UniqueFd& fd) {
    const int raw =
        ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (raw < 0) return errno;
    fd.reset(raw);
    return 0;
}

// The umask may take bits away from mode; openOwnFolder sets the exact mode afterwards.
int LogFiles::makeFolder(int at, const std::string& name, mode_t mode) {
    return ::mkdirat(at, name.c_str(), mode) == 0 ? 0 : errno;
}

int LogFiles::linkInfo(int at, const std::string& name, FileInfo& info) {
    struct stat st {};
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    fill(st, info);
    return 0;
}

int LogFiles::info(int fd, FileInfo& info) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    fill(st, info);
    return 0;
}

int LogFiles::setMode(int fd, mode_t mode) {
    return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

// O_APPEND puts each write at the file's current end, and O_RDWR lets readAt look at what is
// there. mode counts only when the file is created.
int LogFiles::openAppend(int folder, const std::string& name, mode_t mode, UniqueFd& fd) {
    const int raw = ::openat(
        folder, name.c_str(),
        O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, mode);
    if (raw < 0) return errno;
    fd.reset(raw);
    return 0;
}

// Without O_NONBLOCK, opening a named pipe for reading would wait until someone opened it for
// writing.
int LogFiles::openExisting(int folder, const std::string& name, UniqueFd& fd) {
    const int raw =
        ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (raw < 0) return errno;
    fd.reset(raw);
    return 0;
}

// A single pread, which leaves the file position alone; got may be less than size, and is 0 at the
// end of the file.
int LogFiles::readAt(int fd, char* buffer, std::size_t size, std::uint64_t offset,
                     std::size_t& got) {
    got = 0;
    const ssize_t n = ::pread(fd, buffer, size, static_cast<off_t>(offset));
    if (n < 0) return errno;
    got = static_cast<std::size_t>(n);
    return 0;
}

int LogFiles::write(int fd, std::string_view data, std::size_t& written) {
    written = 0;
    // The system may take only part of the data. If 60 of 100 bytes go out and the next call fails
    // with ENOSPC, written is 60 beside the error, so the caller can tell what reached the file.
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // Taken as an error, since retrying a call that makes no progress could loop forever.
        if (n == 0) return EIO;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

int LogFiles::list(int folder, std::vector<FolderEntry>& entries) {
    entries.clear();
    // The listing reads through a copy of the descriptor, which closedir closes.
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return errno;
    // The copy shares its read position with folder, so a second listing would begin where the
    // first ended; the rewind below prevents that.
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        // Saved first, because close may change errno.
        const int err = errno;
        ::close(copy);
        return err;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        FolderEntry item;
        item.name = entry->d_name;
        if (item.name == "." || item.name == "..") continue;
        struct stat st {};
        // An entry that cannot be examined, perhaps just removed, is still listed, but with
        // regular false and no size or owner.
        if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            item.bytes = static_cast<std::uint64_t>(st.st_size);
            item.mode = st.st_mode & 07777;
            item.regular = S_ISREG(st.st_mode);
            item.owner = st.st_uid;
            item.links = st.st_nlink;
        }
        entries.push_back(std::move(item));
    }
    ::closedir(dir);
    return 0;
}

int LogFiles::remove(int folder, const std::string& name) {
    return ::unlinkat(folder, name.c_str(), 0) == 0 ? 0 : errno;
}

LogFiles& systemLogFiles() {
    static LogFiles files;
    return files;
}

uid_t logOwner() {
    return ::geteuid();
}

// Tries to open before making anything, so an existing folder costs one call. The checks at the
// end apply to whichever way the folder was reached.
int openOwnFolder(LogFiles& files, int parent, const std::string& name, UniqueFd& fd) {
    int err = files.openFolder(parent, name, false, fd);
    if (err == ENOENT) {
        err = files.makeFolder(parent, name, logFolderMode);
        // EEXIST means someone else made the folder in the meantime; it is opened and checked like
        // any other.
        if (err != 0 && err != EEXIST) return err;
        err = files.openFolder(parent, name, false, fd);
    }
    // Which of the two errors a refused link gives depends on the system, and a plain file gives
    // ENOTDIR as well, so linkInfo has to tell them apart.
    if (err == ELOOP || err == ENOTDIR) {
        // A symbolic link is taken only when it and the folder it leads to are the
        // user's: a deliberate link to a bigger disk, not one another user put there.
        FileInfo link;
        if (const int e = files.linkInfo(parent, name, link)) return e;
        if (!link.link) return ENOTDIR;
        if (link.owner != logOwner()) return EPERM;
        err = files.openFolder(parent, name, true, fd);
    }
    if (err != 0) return err;
    // Asked of the open descriptor, not the name, so the answer is about the folder that will be
    // used, including one reached through a link.
    FileInfo folder;
    if (const int e = files.info(fd.get(), folder)) return e;
    if (!folder.folder) return ENOTDIR;
    if (folder.owner != logOwner()) return EPERM;
    if (folder.mode != logFolderMode) return files.setMode(fd.get(), logFolderMode);
    return 0;
}

int openLogFolder(LogFiles& files, const std::string& folder, UniqueFd& fd) {
    if (folder.empty() || folder.front() != '/') return ENOENT;
    std::vector<std::string> parts;
    // Splits at slashes and skips empty parts: "/a//b/" gives "a" and "b".
    for (std::size_t at = 1; at <= folder.size();) {
        const std::size_t slash = std::min(folder.find('/', at), folder.size());
        if (slash > at) parts.push_back(folder.substr(at, slash - at));
        at = slash + 1;
    }
    if (parts.empty()) return EPERM;
    // Where Corvane's own folders begin: its state folder, or else the folder itself.
    std::size_t own = parts.size() - 1;
    const std::string state = corvaneStateFolder();
    // The added slash keeps a sibling such as "corvane2" from matching the state folder "corvane".
    if (folder.starts_with(state + "/") || folder == state) {
        std::size_t depth = 0;
        for (std::size_t at = 1; at <= state.size();) {
            const std::size_t slash = std::min(state.find('/', at), state.size());
            if (slash > at) ++depth;
            at = slash + 1;
        }
        // own is the index of the state folder's last part. For state "/s/corvane" depth is 2, so
        // in "/s/corvane/logs/Night" own drops from 3 to 1: "s" is taken as it is, and the other
        // three must be the user's.
        if (depth > 0) own = std::min(own, depth - 1);
    }
    UniqueFd current;
    if (const int err = files.openFolder(AT_FDCWD, "/", true, current)) return err;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        UniqueFd next;
        int err = 0;
        if (i >= own) {
            err = openOwnFolder(files, current.get(), parts[i], next);
        } else {
            // Above Corvane's own, a folder is taken as it is; a missing one is made.
            err = files.openFolder(current.get(), parts[i], true, next);
            if (err == ENOENT) {
                err = files.makeFolder(current.get(), parts[i], logFolderMode);
                if (err == 0 || err == EEXIST)
                    err = files.openFolder(current.get(), parts[i], true, next);
            }
        }
        if (err != 0) return err;
        current = std::move(next);
    }
    // Handed over only after the last step, so on an error the caller's fd is as it was.
    fd = std::move(current);
    return 0;
}

int prepareLogFolder(LogFiles& files, const std::string& folder) {
    UniqueFd fd;
    return openLogFolder(files, folder, fd);
}

}  // namespace corvane
