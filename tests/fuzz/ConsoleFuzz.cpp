// Any sequence of output chunks through the console with its cap.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/Clock.h"
#include "model/Controls.h"
#include "server/ConsoleChannel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    corvane::Controls controls;
    corvane::VirtualClock clock;
    corvane::ConsoleChannel console(controls, clock);
    // The first byte of each piece gives the next chunk's length.
    std::size_t at = 0, largest = 0;
    while (at < size) {
        const std::size_t length = std::min<std::size_t>(data[at] * 97u, size - at - 1);
        ++at;
        console.gotData(std::string_view(reinterpret_cast<const char*>(data + at), length));
        largest = std::max(largest, length);
        at += length;
        const std::string text = controls.text(corvane::outlet::theText);
        if (text.size() > 16384 + largest) __builtin_trap();
        for (const char c : text) {
            if (static_cast<unsigned char>(c) > 127) __builtin_trap();
        }
    }
    return 0;
}
