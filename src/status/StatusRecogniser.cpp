#include "status/StatusRecogniser.h"

#include <algorithm>

namespace corvane {

namespace {

constexpr std::string_view mapPrefix = "map: ";
constexpr std::string_view notRunningLine = "Server is not running.";
constexpr std::size_t shortLine = 30;  // a listing row is longer than this

bool isFirstHeading(std::string_view line) {
    return line.starts_with("num score ping") || line.starts_with("cl score ping");
}

// No chat line can be one: the server writes a player's name and a colon before chat.
bool isDashes(std::string_view line) {
    return line.find('-') != std::string_view::npos &&
           line.find_first_not_of("- ") == std::string_view::npos;
}

// The second piece of the map line split at ": ".
std::string mapOf(std::string_view mapLine) {
    const std::string_view rest = mapLine.substr(mapPrefix.size());
    return std::string(rest.substr(0, rest.find(": ")));
}

}  // namespace

void StatusRecogniser::start(bool atLineStart) {
    reading_ = {};
    line_.clear();
    overlong_ = false;
    answer_.clear();
    starts_.clear();
    state_ = atLineStart ? State::searching : State::restOfLine;
}

void StatusRecogniser::stop() {
    state_ = State::idle;
}

bool StatusRecogniser::feed(std::string_view text) {
    bool changed = false;
    while (!text.empty() && looking()) {
        const std::size_t feed = text.find('\n');
        const std::string_view piece = text.substr(0, feed);
        if (state_ == State::restOfLine) {
            if (feed == std::string_view::npos) break;
            state_ = State::searching;
        } else {
            // Only what a line may hold is kept of it; the rest just makes it overlong.
            const std::size_t room = lineCap - line_.size();
            if (piece.size() > room) overlong_ = true;
            const std::string_view kept = piece.substr(0, std::min(room, piece.size()));
            if (feed == std::string_view::npos) {
                line_.append(kept);
                break;
            }
            // A line that came whole in this text is read where it lies.
            std::string_view line = kept;
            if (!line_.empty()) {
                line_.append(kept);
                line = line_;
            }
            changed |= takeLine(line, overlong_);
            line_.clear();
            overlong_ = false;
        }
        text.remove_prefix(feed + 1);
    }
    return changed;
}

bool StatusRecogniser::takeLine(std::string_view line, bool overlong) {
    if (!overlong) {
        switch (state_) {
            case State::afterMap:
                if (line.empty()) return finish();
                if (isFirstHeading(line)) {
                    keepLine(line);
                    state_ = State::afterHeading;
                    return false;
                }
                break;
            case State::afterHeading:
                if (isDashes(line)) {
                    keepLine(line);
                    state_ = State::rows;
                    // The server is answering: its map line is known before its rows.
                    reading_.answer = StatusAnswer{mapOf(mapLine()), std::nullopt};
                    return true;
                }
                break;
            case State::rows:
                if (line.empty()) return finish();
                if (line.size() > shortLine && answer_.size() + line.size() < answerCap) {
                    keepLine(line);
                    return false;
                }
                break;
            default:
                break;
        }
    }
    // Not an answer after all; the line that says so may begin one.
    state_ = State::searching;
    return searchLine(line, overlong);
}

bool StatusRecogniser::searchLine(std::string_view line, bool overlong) {
    if (overlong) return false;
    if (line.starts_with(mapPrefix)) {
        answer_.clear();
        starts_.clear();
        keepLine(line);
        state_ = State::afterMap;
        return false;
    }
    if (line == notRunningLine && !reading_.notRunningSeen) {
        reading_.notRunningSeen = true;
        return true;
    }
    return false;
}

std::string_view StatusRecogniser::mapLine() const {
    const std::size_t end = starts_.size() > 1 ? starts_[1] : answer_.size();
    return std::string_view(answer_).substr(0, end - 1);
}

void StatusRecogniser::keepLine(std::string_view line) {
    starts_.push_back(answer_.size());
    answer_.append(line);
    answer_ += '\n';
}

bool StatusRecogniser::finish() {
    std::vector<std::string_view> lines;
    lines.reserve(starts_.size());
    for (std::size_t i = 1; i < starts_.size(); ++i) {
        const std::size_t end = (i + 1 < starts_.size() ? starts_[i + 1] : answer_.size()) - 1;
        lines.emplace_back(answer_.data() + starts_[i], end - starts_[i]);
    }
    reading_.answer = StatusAnswer{mapOf(mapLine()), listingFromLines(answer_, lines)};
    state_ = State::complete;
    return true;
}

}  // namespace corvane
