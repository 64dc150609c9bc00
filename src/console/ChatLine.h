// Chat lines to the players. Every "say" line Corvane builds goes through here, so that a
// player's name or a message can never end the command and start a second one. Pure
// functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// The text made safe to stand inside one console command: ";" becomes ",", a double quote
// becomes "'", line breaks are removed, and a space goes between the two characters of
// every "//", "/*" and "*/" (overlapping ones too: "///" becomes "/ / /"), so that no
// engine comment can start or end in it.
std::string chatSafe(std::string_view text);

// "say " followed by the text made safe.
std::string chatLine(std::string_view text);

}  // namespace corvane
