// Where a headless run's control socket lives and what it may be called: the name comes
// from the document's file stem, the folder is the user's runtime folder (or a folder of
// their own in /tmp), and the whole path must fit a Unix socket address. The run and every
// client use the same rules. Any thread.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// A socket address holds at most this many bytes of path (sun_path less its NUL).
inline constexpr std::size_t kMaxSocketPathBytes = 107;

// Letters, digits, ".", "_" and "-", at least one of them, and not "." or "..".
bool isSocketName(std::string_view name);

// The file stem of the document: its file name without the last extension.
std::string documentStem(std::string_view documentPath);

// $XDG_RUNTIME_DIR/corvane when the variable holds an absolute path, else /tmp/corvane-UID.
std::string controlFolderFor(const char* xdgRuntimeDir, uid_t uid);
// The same for this process's environment and user.
std::string controlFolder();

// FOLDER/NAME.sock
std::string socketPathIn(std::string_view folder, std::string_view name);

// The run's name as a socket's path shows it: the file name without ".sock".
std::string socketNameOfPath(std::string_view socketPath);

// What is wrong with a socket path, or nothing: too long for a socket address, or empty.
std::optional<std::string> socketPathProblem(std::string_view path);

// Checks the folder: a folder (not a link to one) owned by uid. With create (the run), it is
// made 0700 when missing and closed to everyone else when it was open. Answers the problem,
// or nothing when the folder may hold the sockets.
std::optional<std::string> prepareControlFolder(const std::string& folder, uid_t uid, bool create);

}  // namespace corvane
