#include "common/ControlCharacters.h"

#include <cstdint>
#include <cstring>

namespace corvane {

namespace {

// Thirty-two bytes as one value: the compiler's generic vectors, which every target
// lowers to its own SIMD instructions, or to plain words where it has none.
using Bytes32 = unsigned char __attribute__((vector_size(32)));
using SignedBytes32 = signed char __attribute__((vector_size(32)));

// Replaces, count bytes from in to out, each byte the rule refuses by "?": C0 controls but
// tab and line feed, DEL and, with ascii, every byte above 127. Branch-free over 32 bytes
// at a time, so text, nearly all a server writes, costs about two copies. The copy is
// ours, not memcpy's: its string instructions stall on some processors when out lies just
// past in modulo a page, as neighbouring heap blocks can.
template <bool ascii>
inline __attribute__((always_inline)) void filterInto(const char* in, std::size_t count,
                                                      char* out) {
    constexpr std::size_t step = sizeof(Bytes32);
    auto filter = [](const char* from, char* to) {
        Bytes32 bytes;
        std::memcpy(&bytes, from, step);
        // A range of bytes is one add and one signed compare where the add moves it to the
        // top of the signed bytes: space to "~" (DEL and, with ascii, the bytes above it
        // wrap below), and tab and line feed.
        const SignedBytes32 printable =
            ascii ? SignedBytes32(reinterpret_cast<SignedBytes32>(bytes + 1) > 0x20)
                  : SignedBytes32((bytes > 0x1f) & (bytes != 0x7f));
        const SignedBytes32 tabOrLineFeed = reinterpret_cast<SignedBytes32>(bytes + 0x75) > 0x7d;
        const auto keep = reinterpret_cast<Bytes32>(printable | tabOrLineFeed);
        bytes = keep ? bytes : Bytes32{} + static_cast<unsigned char>('?');
        std::memcpy(to, &bytes, step);
    };
    auto one = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        const bool kept =
            ((byte > 0x1f && byte != 0x7f) || c == '\t' || c == '\n') && (!ascii || byte < 0x80);
        return kept ? c : '?';
    };
    // Byte by byte up to a boundary of 32 in out, so that every wide store is aligned.
    std::size_t i = 0;
    const std::size_t lead = (step - reinterpret_cast<std::uintptr_t>(out) % step) % step;
    for (; i < lead && i < count; ++i) out[i] = one(in[i]);
    for (; i + 2 * step <= count; i += 2 * step) {
        filter(in + i, out + i);
        filter(in + i + step, out + i + step);
    }
    for (; i + step <= count; i += step) filter(in + i, out + i);
    for (; i < count; ++i) out[i] = one(in[i]);
}

}  // namespace

// On x86-64 a second build for AVX2 is picked at load time where the processor has it
// (not under ThreadSanitizer, whose runtime is not ready when that choice is made).
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void consoleTextInto(const char* in, std::size_t count, char* out) {
    filterInto<true>(in, count, out);
}

#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void replaceControls(char* text, std::size_t count) {
    filterInto<false>(text, count, text);
}

std::string withoutControls(std::string_view text) {
    std::string shown(text);
    replaceControls(shown.data(), shown.size());
    return shown;
}

std::string terminalSafe(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == 0xc2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f) {
                shown.push_back('?');
                ++i;
                continue;
            }
        }
        shown.push_back(text[i]);
    }
    replaceControls(shown.data(), shown.size());
    return shown;
}

}  // namespace corvane
