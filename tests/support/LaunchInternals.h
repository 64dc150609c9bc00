// What the tests reach of a launch beyond the run API: its console channel (the lines
// written, the jobs pending, the record kept), server output fed in as the process would
// deliver it, and one status poll made on the test's thread. The program itself has no use
// for these from outside, so they are private to LaunchController. Main thread, except
// where a member says otherwise.
#pragma once

#include <string_view>

#include "app/LaunchController.h"

namespace corvane {

struct LaunchInternals {
    static ConsoleChannel& console(LaunchController& launch) { return launch.console_; }
    // Output as if the server had written it, on the main thread.
    static void gotData(LaunchController& launch, std::string_view chunk) { launch.gotData(chunk); }
    // As the supervision thread makes it; only while no supervision loop runs.
    static bool pollServer(LaunchController& launch) { return launch.supervisor_.pollServer(); }
};

}  // namespace corvane
