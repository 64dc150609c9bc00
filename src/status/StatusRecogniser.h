// Finds the server's answer to one "status" in its output as the output arrives, however
// much of it comes before the answer is whole: only the line being read and the answer's
// own lines are kept, each with a bound.
//
// The answer is the first one after the start: a line beginning "map: ", then either an
// empty line (no players) or two headings (the first beginning "num score ping" or
// "cl score ping", the second only dashes and blanks) and rows of more than 30 characters
// up to an empty line. A "map: " line followed by anything else is console text, such as
// a player named "map" chatting; the line that broke it is read again from the start.
//
// Threads: a value; its owner keeps it to one thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "status/StatusParse.h"

namespace corvane {

class StatusRecogniser {
  public:
    // The longest line kept: a longer one is never part of an answer.
    static constexpr std::size_t lineCap = 4096;
    // The most an answer may hold, its map line and headings included.
    static constexpr std::size_t answerCap = 256 * 1024;

    // Looks for an answer in the text fed from now on, forgetting any earlier one. When
    // the output so far stopped inside a line, that line's rest is not read as a line.
    void start(bool atLineStart);
    // Stops looking: text fed is ignored until the next start.
    void stop();
    // Text as it arrives. True when the reading changed: a map line was found, a
    // "Server is not running." line came, or the answer became whole.
    bool feed(std::string_view text);

    bool looking() const { return state_ != State::idle && state_ != State::complete; }
    bool complete() const { return state_ == State::complete; }
    // What has been read so far: the map line once its headings (or its empty line) came,
    // and the listing once the answer is whole.
    const StatusReading& reading() const { return reading_; }

  private:
    enum class State { idle, restOfLine, searching, afterMap, afterHeading, rows, complete };
    bool takeLine(std::string_view line, bool overlong);
    bool searchLine(std::string_view line, bool overlong);
    void keepLine(std::string_view line);
    std::string_view mapLine() const;  // the candidate's first line
    bool finish();

    State state_ = State::idle;
    StatusReading reading_;
    std::string line_;                 // the line being received, at most lineCap characters
    bool overlong_ = false;            // and more of it came than that
    std::string answer_;               // the candidate's lines, each ended by a line feed
    std::vector<std::size_t> starts_;  // where each of them begins in answer_
};

}  // namespace corvane
