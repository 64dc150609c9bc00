// The Console menu's Open Log Folder: the folder of the current document's console logs,
// shown by the desktop's file manager. Main thread.
#pragma once

#include <string>
#include <string_view>

#include "common/Platform.h"
#include "console/LogFolder.h"

namespace corvane {

// "file://" and the absolute path, every byte but letters, digits, "-", ".", "_", "~" and
// "/" as "%XX", so a space, "#" or "?" in a folder name stays part of the path.
std::string fileUrl(std::string_view path);

// Makes the folder of documentPath's logs under logsFolder when it is missing (0700, as
// the log makes it) and opens it; says in an alert why, when it cannot be made.
void openLogFolder(Platform& platform, const std::string& logsFolder, std::string_view documentPath,
                   LogFiles& files = systemLogFiles());

}  // namespace corvane
