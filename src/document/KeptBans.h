// Keeping the bans of a document that could not be written, so that none is lost: a text
// file beside the document, or in the user's state folder when that folder failed too.
// Any thread; nothing here touches the model.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace corvane {

// "NAME.bans-YYYYMMDD-HHMMSS.txt" in local time, NAME being the document's file name
// ("Clan night.corvanebrk").
std::string keptBansFileName(const std::string& documentPath, std::time_t when);

struct KeptBans {
    std::string path;   // the file that holds them; empty when no file could be written
    std::string error;  // why the last place tried refused them, when path is empty
};

// Writes the ban list's string form and a line feed to keptBansFileName beside the
// document; when that folder cannot take it, to the same name in corvaneStateFolder() (created,
// private, when missing).
KeptBans keepBans(const std::string& documentPath, const std::vector<std::string>& bans,
                  std::time_t when);

// What standard error says about them: the string form first, then where they are.
std::vector<std::string> keptBansReport(const std::vector<std::string>& bans, const KeptBans& kept);

// The message of the failed-save alert: the document that could not be written and, when
// there are bans, the string form to enter again and the file that keeps them.
std::string failedSaveMessage(const std::string& documentPath, const std::vector<std::string>& bans,
                              const KeptBans& kept);

}  // namespace corvane
