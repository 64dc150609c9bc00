// The headless program: start-up without windows on one document, one launch, supervision
// with the terminal in place of the windows, and an exit status a service manager can act on.
#pragma once

#include <cstdio>

#include "frontends/headless/CommandLine.h"

namespace corvane::headless {

enum ExitStatus : int {
    exitOk = 0,     // Corvane ended the run and its shutdown completed
    exitNoRun = 1,  // no run could start (document, folder, running server, file)
    exitUsage = 2,
    exitServerEnded = 3,     // the server ended without Corvane asking it to
    exitBansNotSaved = 4,    // the bans of the run could not be written to the document
    exitServerStopped = 5,   // the server did not obey "quit" in time: Corvane stopped it
    exitRestartsGaveUp = 7,  // the server crashed too often in a row: it was not restarted
};

// Runs the command line; console text goes to out, everything else to errors.
int runHeadless(const CommandLine& commandLine, std::FILE* out, std::FILE* errors);

}  // namespace corvane::headless
