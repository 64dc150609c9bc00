// Any sequence of output chunks through the console with its cap, checked against the
// console in its simplest form: byte by byte, appended or replaced, a record trimmed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/Clock.h"
#include "console/ConsoleChannel.h"
#include "model/Controls.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    corvane::Controls controls;
    corvane::VirtualClock clock;
    corvane::ConsoleChannel console(controls, clock);
    std::string view, recent;
    std::uint64_t received = 0;
    // The first byte of each piece gives the next chunk's length; its lowest bit also asks
    // for the newest output since a mark some way back.
    std::size_t at = 0, largest = 0;
    while (at < size) {
        const unsigned lead = data[at];
        const std::size_t length = std::min<std::size_t>(lead * 97u, size - at - 1);
        ++at;
        const std::string_view chunk(reinterpret_cast<const char*>(data + at), length);
        console.gotData(chunk);
        largest = std::max(largest, length);
        at += length;

        std::string text(chunk);
        for (char& c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte > 126 || (byte < 0x20 && c != '\t' && c != '\n')) c = '?';
        }
        view = view.size() > corvane::consoleCap ? text : view + text;
        received += text.size();
        recent += text;
        if (recent.size() > corvane::receivedKeep)
            recent.erase(0, recent.size() - corvane::receivedKeep);

        const std::string shown = controls.text(corvane::outlet::theText);
        if (shown != view) __builtin_trap();
        if (shown.size() > corvane::consoleCap + largest) __builtin_trap();
        if (console.receivedCount() != received) __builtin_trap();
        if (lead & 1) {
            const std::uint64_t back = std::min<std::uint64_t>(received, lead * 211u);
            const std::string fresh = console.receivedSince(received - back);
            const std::size_t count = std::min<std::size_t>(back, recent.size());
            if (fresh != recent.substr(recent.size() - count)) __builtin_trap();
        }
    }
    return 0;
}
