/*
 * Names, finds and describes the files that hold unsaved changes. The path helpers lead from a
 * document to its copy and back; recoveryCopiesToOffer gathers candidates from the recent paths
 * and the state folder, then drops missing files, repeats and copies no newer than their document.
 * What remains can go to recoveryQuestion for its wording. Files and folders are compared by
 * device and inode, so a link or another spelling of a path does not make a second file.
 */
#include "document/RecoveryCopy.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <utility>

#include "common/XdgFolders.h"

namespace corvane {

namespace {

// "/a/b" gives "/a", "/a" gives "/", and a bare name gives "." so that stat looks in the working
// directory.
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whole nanoseconds in one integer, so that two writes within the same second can still be told
// apart. The seconds are widened to 64 bits before they are multiplied.
std::int64_t modifiedNs(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// By identity, not by spelling: the state home may be reached through a link.
bool inStateFolder(const std::string& path) {
    struct stat folder {};
    struct stat state {};
    // When either folder cannot be examined the answer is false, and the copy is treated as one
    // standing beside its document.
    return ::stat(folderOf(path).c_str(), &folder) == 0 &&
           ::stat(corvaneStateFolder().c_str(), &state) == 0 && sameFile(folder, state);
}

std::vector<std::string> copiesInStateFolder() {
    std::vector<std::string> copies;
    const std::string folder = corvaneStateFolder();
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    // A state folder that does not exist yet simply holds no copies.
    if (!dir) return copies;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        // The name must be longer than the extension: a file called just ".recovered" names no
        // document.
        if (name.size() > recoveryExtension.size() && isRecoveryCopy(name)) {
            copies.push_back(folder + "/" + name);
        }
    }
    // readdir promises no order; sorting by name gives the same candidates in the same order at
    // each start.
    std::sort(copies.begin(), copies.end());
    return copies;
}

}  // namespace

std::string recoveryCopyBeside(const std::string& documentPath) {
    if (documentPath.empty()) return {};
    return documentPath + std::string(recoveryExtension);
}

std::string recoveryCopyInStateFolder(const std::string& documentPath) {
    std::string name = fileNameOf(documentPath);
    // Reached for an empty path and for one ending in a slash.
    if (name.empty()) name = "Untitled.corvanebrk";
    return corvaneStateFolder() + "/" + name + std::string(recoveryExtension);
}

bool makeFolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return true;
    const std::string folder = path.substr(0, slash);
    // Makes one level per round, from the top: for "/a/b/c/file" it tries "/a", "/a/b" and
    // "/a/b/c". When no slash is left, substr with npos takes the whole folder and the loop ends.
    for (std::size_t at = 1; at != std::string::npos;) {
        at = folder.find('/', at + 1);
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    // EEXIST above also covers a plain file of that name, so only this check shows that a folder
    // is really there.
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRecoveryCopy(std::string_view path) {
    return path.size() >= recoveryExtension.size() &&
           path.substr(path.size() - recoveryExtension.size()) == recoveryExtension;
}

std::string documentOfRecoveryCopy(const std::string& copy, const DocumentContents& contents) {
    // Copies in the state folder carry only the document's file name, so the folder it came from
    // has to be read from the contents.
    if (inStateFolder(copy)) {
        const auto named = contents.strings.find(recoveredFromKey);
        return named == contents.strings.end() ? std::string() : named->second;
    }
    if (!isRecoveryCopy(copy)) return {};
    return copy.substr(0, copy.size() - recoveryExtension.size());
}

std::vector<FoundRecoveryCopy> recoveryCopiesToOffer(const std::vector<std::string>& recent) {
    std::vector<std::string> candidates;
    for (const std::string& path : recent) {
        // A recent path may itself be a copy; appending the extension again would look for
        // "NAME.recovered.recovered".
        candidates.push_back(isRecoveryCopy(path) ? path : recoveryCopyBeside(path));
    }
    for (std::string& path : copiesInStateFolder()) candidates.push_back(std::move(path));

    std::vector<FoundRecoveryCopy> found;
    std::vector<struct stat> seen;
    for (const std::string& copy : candidates) {
        struct stat st {};
        if (copy.empty() || ::stat(copy.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // The same copy can come up twice, for instance when both it and its document are in the
        // recent list.
        if (std::any_of(seen.begin(), seen.end(),
                        [&st](const struct stat& s) { return sameFile(s, st); })) {
            continue;
        }
        seen.push_back(st);
        // Only a copy in the state folder is read: the others belong to the file beside.
        std::string document;
        if (inStateFolder(copy)) {
            const std::optional<DocumentContents> contents = readDocumentFile(copy);
            // A copy that cannot be read passes empty contents, names no document and so skips the
            // age comparison below.
            document = documentOfRecoveryCopy(copy, contents.value_or(DocumentContents{}));
        } else {
            document = documentOfRecoveryCopy(copy, {});
        }
        struct stat saved {};
        // A document saved after the copy was written holds what the administrator kept.
        if (!document.empty() && ::stat(document.c_str(), &saved) == 0 &&
            modifiedNs(saved) >= modifiedNs(st)) {
            // Equal times also count against the copy. A document that is gone fails the stat
            // above, and its copy is offered.
            continue;
        }
        found.push_back({copy, std::move(document), modifiedNs(st)});
    }
    // Stable, so copies with equal times keep the candidate order: recent paths first, then the
    // state folder.
    std::stable_sort(found.begin(), found.end(),
                     [](const FoundRecoveryCopy& a, const FoundRecoveryCopy& b) {
                         return a.writtenNs > b.writtenNs;
                     });
    return found;
}

std::string recoveryCopyDate(std::int64_t sinceEpochNs) {
    const std::time_t seconds = static_cast<std::time_t>(sinceEpochNs / 1'000'000'000);
    ::tzset();  // the zone in force now, as the clock on the desktop shows it
    std::tm local{};
    if (!::localtime_r(&seconds, &local)) return {};
    char text[32];
    // The text takes 16 characters for a four-digit year, well within the buffer; the returned
    // length is what ends the string.
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return std::string(text, n);
}

std::string recoveryQuestion(const FoundRecoveryCopy& found) {
    const std::string name =
        found.document.empty() ? std::string("an untitled document") : fileNameOf(found.document);
    return "Unsaved changes of " + name + " from " + recoveryCopyDate(found.writtenNs) +
           " were kept when Corvane was stopped.";
}

}  // namespace corvane
