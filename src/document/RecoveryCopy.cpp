/*
 * Works out where a document's recovery copy goes and makes the folder for it. The two path
 * functions only build strings and touch no disk; makeFolderOf creates what is missing on the way
 * to such a path.
 */
#include "document/RecoveryCopy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/XdgFolders.h"

namespace corvane {

std::string recoveryCopyBeside(const std::string& documentPath) {
    if (documentPath.empty()) return {};
    return documentPath + std::string(recoveryExtension);
}

std::string recoveryCopyInStateFolder(const std::string& documentPath) {
    const auto slash = documentPath.rfind('/');
    std::string name = slash == std::string::npos ? documentPath : documentPath.substr(slash + 1);
    if (name.empty()) name = "Untitled.corvanebrk";
    return corvaneStateFolder() + "/" + name + std::string(recoveryExtension);
}

bool makeFolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return true;
    const std::string folder = path.substr(0, slash);
    // For "/a/b/c" the folder is "/a/b": at becomes 2, which makes "/a", then npos, whose substr
    // is the whole "/a/b" and ends the loop.
    for (std::size_t at = 1; at != std::string::npos;) {
        at = folder.find('/', at + 1);
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // EEXIST also comes back when a plain file has that name, so the folder itself is checked.
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace corvane
