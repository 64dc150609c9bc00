/*
 * Turns the program's arguments into a CommandLine or the message of a usage error.
 * parseCommandLine goes through them once from left to right and returns at the first mistake or
 * at a request for help or the version. Documents are only collected on the way: their number is
 * checked, and the mode settled, after the last argument.
 */
#include "frontends/headless/CommandLine.h"

#include "process/StopEscalation.h"

namespace corvane::headless {

// The limits 1-3600 stand here and again in the error message of parseCommandLine; the two texts
// have to change together.
std::string usageText() {
    return "Usage: corvane-headless [--game-folder DIR] [--stop-timeout SECONDS] [--socket PATH]\n"
           "                        [--no-log] DOCUMENT\n"
           "       corvane-headless --print-config [--game-folder DIR] DOCUMENT\n"
           "       corvane-headless --help | --version\n"
           "       corvane-headless ctl | attach | list | bridge ...  (a run's control socket;\n"
           "                        corvane-headless ctl --help tells more)\n"
           "\n"
           "Runs the server configured by DOCUMENT (a .corvanebrk file) and supervises it.\n"
           "Standard output carries the server console; standard error carries alerts, status\n"
           "lines and the player count. Lines typed on standard input are chat lines, or raw\n"
           "console commands when they begin with \"/\"; \"!help\" lists Corvane's own commands.\n"
           "--stop-timeout gives a server that does not obey \"quit\" SECONDS (1-3600) before\n"
           "Corvane stops it with signals. The run listens for ctl and attach on a socket named\n"
           "after the document in $XDG_RUNTIME_DIR/corvane/, or at --socket PATH.\n"
           "Each run's console is kept in $XDG_STATE_HOME/corvane/logs/DOCUMENT-NAME/ (by default\n"
           "~/.local/state/...); --no-log keeps no console log for this run.\n";
}

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    bool sawPrintConfig = false;
    bool endOfOptions = false;
    std::vector<std::string> documents;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument count as documents. After "--" everything does, so "--
        // -night.corvanebrk" can name a file that begins with a dash.
        if (endOfOptions || arg.empty() || arg[0] != '-' || arg == "-") {
            documents.push_back(arg);
        } else if (arg == "--") {
            endOfOptions = true;
        } else if (arg == "--help" || arg == "-h") {
            // Answers with a fresh CommandLine, so options read earlier are dropped and no
            // document is required. A mistake further left has already returned its error; one
            // further right is not looked at.
            return {CommandLine{Mode::help, {}, {}, {}, {}, false}, {}};
        } else if (arg == "--version") {
            return {CommandLine{Mode::version, {}, {}, {}, {}, false}, {}};
        } else if (arg == "--headless") {
            // The desktop program's spelling of a headless run.
        } else if (arg == "--print-config") {
            sawPrintConfig = true;
        } else if (arg == "--no-log") {
            line.noLog = true;
        } else if (arg == "--game-folder" || arg.rfind("--game-folder=", 0) == 0) {
            // Both "--game-folder DIR" and "--game-folder=DIR" come here; rfind from position 0
            // matches only at the start of the argument.
            std::string value;
            if (arg == "--game-folder") {
                if (i + 1 >= args.size()) return {std::nullopt, "--game-folder needs a folder"};
                // Moves past the value, so the loop does not take it for a document or an option,
                // even when it begins with a dash.
                value = args[++i];
            } else {
                value = arg.substr(std::string("--game-folder=").size());
            }
            // Catches "--game-folder=" and an empty argument after the option.
            if (value.empty()) return {std::nullopt, "--game-folder needs a folder"};
            // The rest of the program forms paths by appending to the folder.
            while (value.size() > 1 && value.back() == '/') value.pop_back();
            // "/srv/game//" has become "/srv/game" by now, while "/" alone stays. A repeated
            // option replaces the earlier value.
            line.gameFolder = value;
        } else if (arg == "--socket" || arg.rfind("--socket=", 0) == 0) {
            if (arg == "--socket") {
                if (i + 1 >= args.size()) return {std::nullopt, "--socket needs a path"};
                line.socket = args[++i];
            } else {
                line.socket = arg.substr(std::string("--socket=").size());
            }
            // Both branches above have set the optional, so it can be dereferenced here.
            if (line.socket->empty()) return {std::nullopt, "--socket needs a path"};
        } else if (arg == "--stop-timeout" || arg.rfind("--stop-timeout=", 0) == 0) {
            std::string value;
            if (arg == "--stop-timeout") {
                if (i + 1 >= args.size()) return {std::nullopt, "--stop-timeout needs seconds"};
                value = args[++i];
            } else {
                value = arg.substr(std::string("--stop-timeout=").size());
            }
            line.stopTimeout = parseStopTimeout(value);
            // An empty stopTimeout means that the option was not given, so a refused value must
            // end the parsing here; otherwise the preference would silently apply.
            if (!line.stopTimeout) {
                return {std::nullopt,
                        "--stop-timeout needs a whole number of seconds from 1 to 3600"};
            }
        } else {
            // Flags are compared whole, so "--no-log=yes" ends here too.
            return {std::nullopt, "unknown option " + arg};
        }
    }
    if (documents.empty()) return {std::nullopt, "no document given"};
    if (documents.size() > 1) return {std::nullopt, "more than one document given"};
    line.document = documents.front();
    // Decided last, so --print-config may stand before or after the document.
    line.mode = sawPrintConfig ? Mode::printConfig : Mode::run;
    return {line, {}};
}

}  // namespace corvane::headless
