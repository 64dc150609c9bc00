// What the tests reach of a launch beyond the run API: its console channel (the lines
// written, the jobs pending, the record kept) and server output fed in as the process
// would deliver it. The program itself has no use for these from outside, so they are
// private to LaunchController. Main thread.
#pragma once

#include <string_view>

#include "app/LaunchController.h"

namespace corvane {

struct LaunchInternals {
    static ConsoleChannel& console(LaunchController& launch) { return launch.console_; }
    // Output as if the server had written it, on the main thread.
    static void gotData(LaunchController& launch, std::string_view chunk) { launch.gotData(chunk); }
};

}  // namespace corvane
