// Entry point of the headless program.
#include <cstdio>
#include <string>
#include <vector>

#include "frontends/headless/CommandLine.h"
#include "frontends/headless/HeadlessRun.h"

int main(int argc, char* argv[]) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto parsed = corvane::headless::parseCommandLine(args);
    if (!parsed.commandLine) {
        std::fprintf(stderr, "corvane-headless: %s\n%s", parsed.error.c_str(),
                     corvane::headless::usageText().c_str());
        return corvane::headless::exitUsage;
    }
    return corvane::headless::runHeadless(*parsed.commandLine, stdout, stderr);
}
