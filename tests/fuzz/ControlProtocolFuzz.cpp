// Any line through the control protocol's readers: a request the run decodes must survive
// its own encoding, and a console line read by the quick path must read the same through
// the parser.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "control/ControlProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const corvane::DecodedRequest decoded = corvane::decodeRequest(line);
    if (decoded.request) {
        const auto again = corvane::decodeRequest(corvane::encodeRequest(*decoded.request));
        if (!again.request || !(*again.request == *decoded.request)) __builtin_trap();
    } else if (decoded.error.empty()) {
        __builtin_trap();
    }
    if (const auto message = corvane::decodeMessage(line); message.message) {
        // The readers take whatever body came; none may fail other than by answering nothing.
        corvane::playersFrom(message.message->body);
        corvane::statusFrom(message.message->body);
        corvane::helloFrom(message.message->body);
        corvane::mapsFrom(message.message->body);
    }
    if (const auto event = corvane::consoleEventOfLine(line)) {
        const auto parsed = corvane::decodeMessage(line);
        if (!parsed.message) __builtin_trap();
        const auto slow = corvane::consoleEventFrom(parsed.message->body);
        if (!slow || !(*slow == *event)) __builtin_trap();
    }
    return 0;
}
