/*
 * Saves a ban list to a time-stamped text file when its document could not be written, and words
 * the report and the alert about it. keepBans tries the document's own folder first and the state
 * folder second; the KeptBans it returns carries either the path that worked or an error.
 * keptBansReport and failedSaveMessage only turn that result into text, so keepBans has to run
 * before them.
 */
#include "document/KeptBans.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

#include "common/AtomicFile.h"
#include "common/Text.h"
#include "common/XdgFolders.h"

namespace corvane {

namespace {

// A bare file name gives ".". For "/x" the slash is at 0 and cutting there would leave an empty
// string, so the root is returned by itself.
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates every missing folder of path, private to the user as XDG asks.
void makeFolders(const std::string& path) {
    // The search starts at 1 to skip the root slash: "/a/b" makes "/a", then "/a/b". Nothing is
    // returned, so a folder that could not be made shows up as the error of the write that follows
    // in keepBans.
    for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string folder = at == std::string::npos ? path : path.substr(0, at);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
        if (at == std::string::npos) return;
    }
}

}  // namespace

std::string keptBansFileName(const std::string& documentPath, std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return lastComponent(documentPath) + ".bans-" + stamp + ".txt";
}

KeptBans keepBans(const std::string& documentPath, const std::vector<std::string>& bans,
                  std::time_t when) {
    const std::string name = keptBansFileName(documentPath, when);
    const std::string text = join(bans, " ") + "\n";
    const std::string beside = folderOf(documentPath) + "/" + name;
    if (writeFileAtomically(beside, text)) return {beside, {}};
    const std::string folder = corvaneStateFolder();
    makeFolders(folder);
    const std::string inState = folder + "/" + name;
    // Only this second error is returned; the one from beside the document is dropped.
    const WriteResult written = writeFileAtomically(inState, text);
    if (written) return {inState, {}};
    return {{}, written.error};
}

std::vector<std::string> keptBansReport(const std::vector<std::string>& bans,
                                        const KeptBans& kept) {
    std::vector<std::string> lines{"the banned addresses: " + join(bans, " ")};
    if (!kept.path.empty()) {
        lines.push_back("they were kept in " + kept.path);
    } else {
        lines.push_back("they could not be kept in a file either: " + kept.error);
    }
    return lines;
}

std::string failedSaveMessage(const std::string& documentPath, const std::vector<std::string>& bans,
                              const KeptBans& kept) {
    std::string message = "Corvane could not write " + documentPath + ".";
    // Without bans there is nothing to enter again, so kept is not looked at.
    if (bans.empty()) return message;
    message += "\n\nThe banned addresses, to enter again: " + join(bans, " ");
    if (!kept.path.empty()) message += "\nThey were kept in " + kept.path + ".";
    return message;
}

}  // namespace corvane
