// Texts from outside (documents written by other programs) made valid UTF-8, so that
// saving them again yields a file every property-list reader accepts.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// Each byte sequence that is not well-formed UTF-8 (stray bytes, overlong forms,
// surrogates, values above U+10FFFF) becomes U+FFFD; valid text is returned unchanged.
std::string repairedUtf8(std::string_view text);

}  // namespace corvane
