// Where unsaved changes go when the program must end without asking (a signal, a log-out):
// a recovery copy beside the document, or in the per-user state folder; and finding the
// copies again at the next start. Main thread (files only, no state of its own).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/DocumentFile.h"

namespace corvane {

inline constexpr std::string_view recoveryExtension = ".recovered";

// NAME.corvanebrk.recovered beside the document; empty for a document never saved.
std::string recoveryCopyBeside(const std::string& documentPath);

// $XDG_STATE_HOME/corvane/ (default ~/.local/state/corvane/) followed by the document's
// file name, or Untitled.corvanebrk, and ".recovered".
std::string recoveryCopyInStateFolder(const std::string& documentPath);

// Creates the folders of path that are missing, private to the user. Answers whether the
// folder of path exists afterwards.
bool makeFolderOf(const std::string& path);

// Whether the path names a recovery copy (by its extension).
bool isRecoveryCopy(std::string_view path);

// The document whose changes the copy keeps: the file it stands beside, or for a copy in
// the state folder the document named in it (recoveredFromKey). Empty for a document that
// was never saved.
std::string documentOfRecoveryCopy(const std::string& copy, const DocumentContents& contents);

struct FoundRecoveryCopy {
    std::string copy;
    std::string document;        // empty for a document never saved
    std::int64_t writtenNs = 0;  // the copy's modification time, since the epoch
};

// The copies worth offering: beside each recent document, each recent copy itself, and
// every copy in the state folder; each file once, and only when it is newer than its
// document or the document is gone. Newest first.
std::vector<FoundRecoveryCopy> recoveryCopiesToOffer(const std::vector<std::string>& recent);

// The local time as "2027-01-03 22:58": the same in every locale, and sorted as it reads.
std::string recoveryCopyDate(std::int64_t sinceEpochNs);

// "Unsaved changes of NAME from DATE were kept when Corvane was stopped.", NAME the
// document's file name ("an untitled document" for one never saved), DATE the copy's.
std::string recoveryQuestion(const FoundRecoveryCopy& found);

}  // namespace corvane
