// The status listing as the ioquake3 engine family writes it, its first heading line
// starting "cl score ping name". Slot, score and ping stand under the dashes of the second
// heading line, but the engine pads a name by its visible length, so colour codes push the
// address and rate right and a long name pushes them further: those two are read as the
// line's last two words, and the name as what lies between.
//
// Threads: pure functions, called on any thread.
#pragma once

#include <string>
#include <string_view>

#include "run/PlayerRow.h"

namespace corvane {

// Whether the first heading line of a listing is this layout's.
bool isEngineStatusHeading(std::string_view firstHeading);

// One listing line of this layout as a row; dashes is the listing's second heading line.
// num, score and ping are cut as they stand under its first three runs of dashes; the name
// runs from under the fourth up to the address, trailing blanks trimmed; name and address
// lose their colour codes. The address is canonicalAddress's form; a bot ("bot") has the
// ping "bot" and, like any line without an address, the address "IP Error".
PlayerRow engineStatusRow(std::string_view dashes, std::string_view line);

// Text without the engine's colour codes: "^" and the character after it, unless that
// character is "^" too, which then stays as a character of its own ("^^1" gives "^").
std::string withoutColourCodes(std::string_view text);

}  // namespace corvane
