// The headless command line:
//   corvane-headless [--game-folder DIR] [--stop-timeout SECONDS] [--socket PATH] [--no-log]
//                    DOCUMENT
//   corvane-headless --print-config [--game-folder DIR] DOCUMENT
//   corvane-headless --help | --version
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane::headless {

enum class Mode { run, printConfig, help, version };

struct CommandLine {
    Mode mode = Mode::run;
    std::string document;
    std::optional<std::string> gameFolder;
    // The grace period a server gets to obey "quit"; the preference's otherwise.
    std::optional<int> stopTimeout;
    // Where the control socket goes, instead of the control folder.
    std::optional<std::string> socket;
    // No console log on disk for this run, whatever the preferences say.
    bool noLog = false;
};

struct ParsedCommandLine {
    std::optional<CommandLine> commandLine;  // nothing on a usage error
    std::string error;                       // what was wrong, for standard error
};

// Parses the arguments after the program name. "--headless" is accepted and ignored, so
// "corvane --headless …" can hand its arguments over unchanged.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);

std::string usageText();

}  // namespace corvane::headless
