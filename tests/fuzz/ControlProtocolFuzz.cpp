// Any line through the control protocol's readers: a request the run decodes must survive
// its own encoding, a console line read by the quick path must read the same through the
// parser, and a line with a NUL byte is nothing at all. The same bytes as a client's whole
// stream, in pieces and then ended (a half-close): the lines the splitter hands over are
// exactly the stream, its last line without a line feed included.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "control/ControlConnection.h"
#include "control/ControlProtocol.h"

namespace {

void splitAsAStream(std::string_view bytes) {
    if (bytes.empty()) return;
    // The first byte chooses the pieces' size and the line limit.
    const std::size_t piece = 1 + static_cast<unsigned char>(bytes[0]) % 61;
    const std::size_t limit = 1 + static_cast<unsigned char>(bytes[0]) % 97;
    bytes.remove_prefix(1);
    corvane::LineSplitter splitter(limit);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        splitter.feed(bytes.substr(at, piece));
        while (auto line = splitter.next()) lines.push_back(std::move(*line));
    }
    splitter.finish();
    while (auto line = splitter.next()) lines.push_back(std::move(*line));
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].size() > limit) __builtin_trap();
        if (i > 0) joined += '\n';
        joined += lines[i];
    }
    if (splitter.overlong()) {
        // What came before the long line is handed over as it was.
        if (bytes.substr(0, joined.size()) != joined) __builtin_trap();
        return;
    }
    if (!bytes.empty() && bytes.back() == '\n') joined += '\n';
    if (joined != bytes || splitter.buffered() != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    splitAsAStream(line);
    const corvane::DecodedRequest decoded = corvane::decodeRequest(line);
    if (line.find('\0') != std::string_view::npos &&
        (decoded.request || corvane::decodeMessage(line).message ||
         corvane::consoleEventOfLine(line))) {
        __builtin_trap();
    }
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
        const auto* slow = std::get_if<corvane::ConsoleEvent>(&parsed.message->event);
        if (!slow || !(*slow == *event)) __builtin_trap();
    }
    return 0;
}
