// Any text as a number field.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/IntegerValue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int value = corvane::integerValue(text);
    // The same number with leading blanks reads the same.
    if (corvane::integerValue("  " + text) != value && !text.empty() && text[0] != ' ' &&
        text[0] != '\t' && text[0] != '\n' && text[0] != '\v' && text[0] != '\f' &&
        text[0] != '\r') {
        __builtin_trap();
    }
    return 0;
}
