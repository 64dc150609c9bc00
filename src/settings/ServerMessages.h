// The normalisation of the server-message text that runs before every launch.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

inline constexpr std::string_view emptyServerMessagesText =
    "Please enter messages here or disable server messages!";

// Drops empty lines, ends every kept line with "\n" and rewrites what players' clients
// would show wrongly or treat as a link ("://", the euro, pound, copyright, registered and
// trade mark signs). An empty text must have been replaced by the caller first.
std::string normaliseServerMessages(std::string_view text);

}  // namespace corvane
