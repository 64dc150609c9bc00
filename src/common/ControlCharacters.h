// Text that cannot drive a terminal: control characters a player's name or a server's
// output may carry become "?" before they reach a terminal, a log or a window. Pure
// functions; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// The server's output as console text, count bytes from in to out (which must not overlap
// unless they are the same place), one byte for one: a byte outside 7-bit ASCII, a C0
// control character other than tab and line feed (carriage return included) and DEL
// become "?". About as fast as a copy, for floods of output.
void consoleTextInto(const char* in, std::size_t count, char* out);

// The same, in place over UTF-8 text: C0 controls other than tab and line feed, and DEL,
// become "?", one byte for one; every other byte stays.
void replaceControls(char* text, std::size_t count);
std::string withoutControls(std::string_view text);

// Text for a terminal: as withoutControls, and each C1 control written as UTF-8 (the
// sequences C2 80 to C2 9F) becomes one "?"; other UTF-8 text stays.
std::string terminalSafe(std::string_view text);

}  // namespace corvane
