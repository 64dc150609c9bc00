// Entry point of the headless program.
#include <cstdio>
#include <string>
#include <vector>

#include "common/StandardStreams.h"
#include "frontends/headless/CommandLine.h"
#include "frontends/headless/HeadlessRun.h"
#include "frontends/headless/clients/ControlClients.h"

int main(int argc, char* argv[]) {
    // Before anything opens a descriptor, so none of the program's own is taken for one.
    corvane::openClosedStandardStreams();
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The clients of a run's control socket, named by the first word only.
    if (corvane::headless::isClientCommand(args)) {
        const auto client = corvane::headless::parseClientCommandLine(args);
        if (!client.commandLine) {
            std::fprintf(stderr, "corvane-headless: %s\n%s", client.error.c_str(),
                         corvane::headless::clientUsageText().c_str());
            return corvane::headless::clientUsage;
        }
        if (client.commandLine->help) {
            std::fputs(corvane::headless::clientUsageText().c_str(), stdout);
            return corvane::headless::clientOk;
        }
        return corvane::headless::runClientCommand(*client.commandLine);
    }
    const auto parsed = corvane::headless::parseCommandLine(args);
    if (!parsed.commandLine) {
        std::fprintf(stderr, "corvane-headless: %s\n%s", parsed.error.c_str(),
                     corvane::headless::usageText().c_str());
        return corvane::headless::exitUsage;
    }
    return corvane::headless::runHeadless(*parsed.commandLine, stdout, stderr);
}
