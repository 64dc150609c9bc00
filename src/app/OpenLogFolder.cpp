/*
 * Turns a document's log folder into a percent-encoded file URL and has the platform open it, once
 * the folder is known to exist.
 */
#include "app/OpenLogFolder.h"

#include <cstring>

namespace corvane {

std::string fileUrl(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char ch : path) {
        // A plain char may be signed; without the cast, a byte above 0x7F would give a negative
        // index into hex. A space (0x20) becomes "%20", and the UTF-8 pair C3 A9 becomes "%C3%A9".
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            url.push_back(ch);
        } else {
            url.push_back('%');
            url.push_back(hex[c >> 4]);
            url.push_back(hex[c & 0xF]);
        }
    }
    return url;
}

void openLogFolder(Platform& platform, const std::string& logsFolder, std::string_view documentPath,
                   LogFiles& files) {
    const std::string folder = logsFolder + "/" + consoleLogStem(documentPath);
    // The parent comes first because folder lies inside it. The second call is skipped after a
    // failure, so err keeps the first error for the alert.
    int err = prepareLogFolder(files, logsFolder);
    if (err == 0) err = prepareLogFolder(files, folder);
    if (err != 0) {
        platform.beep();
        platform.runAlert(
            {AlertKind::logFolderNotMade,
             "Corvane could not make the folder " + folder + ": " + std::strerror(err) + "."});
        return;
    }
    platform.openUrl(fileUrl(folder));
}

}  // namespace corvane
