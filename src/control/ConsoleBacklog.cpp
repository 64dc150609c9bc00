#include "control/ConsoleBacklog.h"

namespace corvane {

void ConsoleBacklog::append(std::string_view text) {
    total_ += text.size();
    if (text.size() >= keep_) {
        kept_.assign(text.substr(text.size() - keep_));
        return;
    }
    // Trimmed only past twice the size, so a stream of small chunks moves memory rarely.
    if (kept_.size() + text.size() > 2 * keep_) kept_.erase(0, kept_.size() + text.size() - keep_);
    kept_.append(text);
}

ConsoleBacklog::Since ConsoleBacklog::since(std::uint64_t from) const {
    const std::size_t held = std::min(kept_.size(), keep_);
    const std::uint64_t base = total_ - held;
    Since result;
    if (from < base || from > total_) {
        result.gap = from != 0 || base != 0;
        from = base;
    }
    result.offset = from;
    result.text = kept_.substr(kept_.size() - static_cast<std::size_t>(total_ - from));
    return result;
}

}  // namespace corvane
