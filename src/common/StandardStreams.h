// The three standard descriptors of a program that was started with some of them closed
// (`prog <&- >&-`): the first descriptors it opened would take their numbers, and its own
// pipes would be read as its input and written as its output. Called first thing in main,
// before anything opens a descriptor; the main thread.
#pragma once

namespace corvane {

// Opens /dev/null onto each of descriptors 0, 1 and 2 that is closed.
void openClosedStandardStreams();

}  // namespace corvane
