// Where unsaved changes go when the program must end without asking (a signal, a log-out):
// a recovery copy beside the document, or in the per-user state folder.
#pragma once

#include <string>
#include <string_view>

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

}  // namespace corvane
