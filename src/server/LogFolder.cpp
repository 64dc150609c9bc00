/*
 * Names the console log's files, chooses the one to append to and the ones to delete, and wraps
 * the system calls behind these steps. The naming and choosing functions work on values alone, so
 * they can be run without a disk. logFileName and parseLogFileName mirror each other, and the ids
 * parsed from a folder listing feed fileToAppend and filesOverLimits. The LogFiles methods hold no
 * state and return 0 or an errno value; results come back through reference parameters.
 */
#include "server/LogFolder.h"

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
    // Only the last extension goes: "Night.v2.crv" gives "Night.v2".
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    // Tested after the extension is cut, because the cut can produce such a name: "..crv" becomes
    // ".". A path ending in a slash leaves an empty name and also lands here.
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

// Leaves value alone unless all count characters are digits. Callers ask for at most six digits,
// which fit an int, so the result of from_chars needs no check.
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
    // 14 is the length of the shortest name, ten characters of date and four of ".log". Testing it
    // first keeps the reads at 4 and 7 inside the text.
    if (name.size() < 14 || name[4] != '-' || name[7] != '-') return std::nullopt;
    if (!digitsAt(name, 0, 4, id.date.year) || !digitsAt(name, 5, 2, id.date.month) ||
        !digitsAt(name, 8, 2, id.date.day))
        return std::nullopt;
    if (id.date.month < 1 || id.date.month > 12 || id.date.day < 1 || id.date.day > 31)
        return std::nullopt;
    std::string_view rest = name.substr(10);
    if (rest == ".log") return id;
    // The shortest numbered rest is ".1.log", six characters. Taking off the leading dot and
    // ".log" removes five, so ".12.log" leaves "12".
    if (rest.size() < 6 || rest[0] != '.' || !rest.ends_with(".log")) return std::nullopt;
    const std::string_view number = rest.substr(1, rest.size() - 5);
    // A leading zero is refused because logFileName never writes one: index 0 has no number part
    // at all. One file therefore cannot be known under two spellings.
    if (number.empty() || number.size() > 6 || number[0] == '0') return std::nullopt;
    if (!digitsAt(number, 0, number.size(), id.index)) return std::nullopt;
    return id;
}

namespace {

// Compares the index as a number, so ".10.log" comes after ".2.log"; sorting by name would swap
// them.
bool older(const LogFileEntry& a, const LogFileEntry& b) {
    if (a.id.date != b.id.date) return a.id.date < b.id.date;
    return a.id.index < b.id.index;
}

}  // namespace

std::vector<std::string> filesOverLimits(std::vector<LogFileEntry> files, CivilDate today, int days,
                                         std::uint64_t limitBytes, std::uint64_t reserveBytes,
                                         std::string_view keep) {
    std::sort(files.begin(), files.end(), older);
    // Today is one of the days: with days 7 and today 2024-03-09 the oldest kept date is
    // 2024-03-03. Zero or a negative count is treated as 1.
    const CivilDate oldestKept = addDays(today, -(std::max(days, 1) - 1));
    std::vector<std::string> remove;
    // The reserve counts even when keep is not among the files yet, so room is made before the
    // file exists.
    std::uint64_t keepBytes = reserveBytes;
    std::uint64_t total = 0;
    std::vector<const LogFileEntry*> kept;
    for (const auto& file : files) {
        if (file.name == keep) {
            keepBytes = std::max(reserveBytes, file.bytes);
        } else if (file.id.date < oldestKept) {
            remove.push_back(file.name);
        } else {
            // These pointers go into files, which must not be sorted or changed from here on.
            kept.push_back(&file);
            total += file.bytes;
        }
    }
    total += keepBytes;
    // Goes from oldest to newest and stops as soon as the total fits. With a limit of 100, a
    // reserve of 30 and files of 50 and 40, the total is 120; removing the first leaves 70, and
    // the second stays.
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
    for (const auto& file : files)
        if (file.id.date == date && (!newest || file.id.index > newest->id.index)) newest = &file;
    if (!newest) return {date, 0};
    if (newest->bytes < fileBytes) return newest->id;
    // Counts on from the highest index present, so gaps left by removed files are not filled and a
    // higher index stays the later file.
    return {date, newest->id.index + 1};
}

int LogFiles::makeFolder(const std::string& path, mode_t mode) {
    return ::mkdir(path.c_str(), mode) == 0 ? 0 : errno;
}

int LogFiles::folderMode(const std::string& path, mode_t& mode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    // The mask keeps the set-id and sticky bits besides the permissions, so a folder with one of
    // them set differs from logFolderMode in prepareLogFolder.
    mode = st.st_mode & 07777;
    return 0;
}

int LogFiles::setMode(const std::string& path, mode_t mode) {
    return ::chmod(path.c_str(), mode) == 0 ? 0 : errno;
}

int LogFiles::openAppend(const std::string& path, mode_t mode, UniqueFd& fd) {
    const int raw =
        ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
    if (raw < 0) return errno;
    fd.reset(raw);
    return 0;
}

int LogFiles::fileInfo(int fd, std::uint64_t& bytes, mode_t& mode) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    // Opening can also succeed on something like a pipe or a device, which has no meaningful size;
    // that is reported as EINVAL.
    if (!S_ISREG(st.st_mode)) return EINVAL;
    bytes = static_cast<std::uint64_t>(st.st_size);
    mode = st.st_mode & 07777;
    return 0;
}

int LogFiles::setMode(int fd, mode_t mode) {
    return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

int LogFiles::readAt(int fd, char* buffer, std::size_t size, std::uint64_t offset,
                     std::size_t& got) {
    got = 0;
    // May return fewer bytes than asked, and got stays 0 at the end of the file.
    const ssize_t n = ::pread(fd, buffer, size, static_cast<off_t>(offset));
    if (n < 0) return errno;
    got = static_cast<std::size_t>(n);
    return 0;
}

int LogFiles::write(int fd, std::string_view data, std::size_t& written) {
    written = 0;
    // A single write may take just part of the data, so the loop carries on from written. An
    // interrupted call is repeated, and a result of 0 ends with EIO because repeating it could
    // loop forever.
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

int LogFiles::list(const std::string& folder, std::vector<FolderEntry>& entries) {
    entries.clear();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return errno;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        FolderEntry item;
        item.name = entry->d_name;
        if (item.name == "." || item.name == "..") continue;
        struct stat st {};
        // Links are described themselves, not their targets, so they are not regular. An entry
        // whose details cannot be read is still listed, with regular false and size 0.
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            item.bytes = static_cast<std::uint64_t>(st.st_size);
            item.mode = st.st_mode & 07777;
            item.regular = S_ISREG(st.st_mode);
        }
        entries.push_back(std::move(item));
    }
    ::closedir(dir);
    return 0;
}

int LogFiles::remove(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

LogFiles& systemLogFiles() {
    static LogFiles files;
    return files;
}

int prepareLogFolder(LogFiles& files, const std::string& folder) {
    if (folder.empty()) return ENOENT;
    mode_t mode = 0;
    int err = files.folderMode(folder, mode);
    if (err == ENOENT) {
        // Parents first, each made only when missing; existing ones keep their modes.
        for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
             slash = folder.find('/', slash + 1)) {
            const int made = files.makeFolder(folder.substr(0, slash), logFolderMode);
            if (made != 0 && made != EEXIST) return made;
        }
        err = files.makeFolder(folder, logFolderMode);
        if (err != 0 && err != EEXIST) return err;
        // Read again because the umask may have narrowed the requested mode, and because EEXIST
        // may mean a plain file, which gives ENOTDIR here.
        err = files.folderMode(folder, mode);
    }
    if (err != 0) return err;
    if (mode != logFolderMode) return files.setMode(folder, logFolderMode);
    return 0;
}

}  // namespace corvane
