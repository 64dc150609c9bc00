// Percent-escaping of one value for the query of a request URL.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// The value's ISO 8859-1 form (a character it cannot hold becomes "?") with every byte
// outside the unreserved characters (letters, digits, "-", ".", "_", "~") as "%XX" in
// upper-case hexadecimal, so "&", "=", "+", "#" and "%" cannot change the query.
std::string escapeQueryValue(std::string_view utf8);

}  // namespace corvane
