// The integer value of a text, as every number field of the program is read.
#pragma once

#include <string_view>

namespace corvane {

// The decimal integer at the start of text, after optional white space and an optional
// sign; 0 when the text does not begin with a number; clamped to the signed 32-bit range.
int integerValue(std::string_view text);

}  // namespace corvane
