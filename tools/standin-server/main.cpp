// A stand-in for the game's dedicated server mohaab_server: it reads its start-up file,
// answers the console commands Corvane sends, simulates players, and has fault modes for
// tests. Options come from "--name=value" arguments or STANDIN_NAME environment variables
// (the second, so a server that Corvane starts with its own arguments can be set up). A
// value with "|" in it holds one value for each start logged so far: "-1|500" is -1 for the
// first run, 500 for the second and nothing from the third on (the log counts the starts).
#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CommandLine.h"
#include "StandinWorld.h"

namespace {

using namespace standin;
using Clock = std::chrono::steady_clock;

struct Options {
    std::map<std::string, std::string> values;
    std::string text(const std::string& name, std::string fallback = {}) const {
        const auto it = values.find(name);
        return it == values.end() ? fallback : it->second;
    }
    long number(const std::string& name, long fallback) const {
        const auto it = values.find(name);
        return it == values.end() || it->second.empty() ? fallback : std::atol(it->second.c_str());
    }
};

void resolvePerRun(Options& o);

Options readOptions(int argc, char** argv, std::vector<std::string>& plusArgs) {
    Options o;
    for (const char* name : {"log",
                             "seed",
                             "humans",
                             "step_ms",
                             "map_delay_ms",
                             "ignore_quit",
                             "exit_after_ms",
                             "exit_code",
                             "flood_bytes",
                             "flood_delay_ms",
                             "binary",
                             "status_delay_ms",
                             "status_split",
                             "crash_after_ms",
                             "close_output_after_ms",
                             "ignore_sigterm",
                             "flood_report",
                             "crash_on",
                             "human_names",
                             "names"}) {
        std::string env = "STANDIN_";
        for (const char* p = name; *p; ++p) env += static_cast<char>(std::toupper(*p));
        if (const char* v = std::getenv(env.c_str())) o.values[name] = v;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--", 0) == 0) {
            const std::size_t eq = a.find('=');
            o.values[a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2)] =
                eq == std::string::npos ? "1" : a.substr(eq + 1);
        } else {
            plusArgs.push_back(a);
        }
    }
    resolvePerRun(o);
    return o;
}

// The log's line for a start of the stand-in.
constexpr const char* startedMark = "[started]";

// This start's number, counted from 1 by the starts the log holds already.
long runNumber(const Options& o) {
    std::ifstream log(o.text("log"));
    long starts = 0;
    std::string line;
    while (std::getline(log, line)) {
        if (line.find(startedMark) != std::string::npos) ++starts;
    }
    return starts + 1;
}

void resolvePerRun(Options& o) {
    long run = 0;
    for (auto it = o.values.begin(); it != o.values.end();) {
        if (it->second.find('|') == std::string::npos) {
            ++it;
            continue;
        }
        if (run == 0) run = runNumber(o);
        std::vector<std::string> perRun;
        std::size_t from = 0;
        for (std::size_t bar; (bar = it->second.find('|', from)) != std::string::npos;
             from = bar + 1)
            perRun.push_back(it->second.substr(from, bar - from));
        perRun.push_back(it->second.substr(from));
        if (run <= static_cast<long>(perRun.size()) && !perRun[run - 1].empty()) {
            it->second = perRun[run - 1];
            ++it;
        } else {
            it = o.values.erase(it);
        }
    }
}

// "HH:MM:SS.mmm ", the stamp of each log line.
std::string logStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", std::localtime(&t));
    char full[48];
    std::snprintf(full, sizeof full, "%s.%03d ", stamp, static_cast<int>(ms.count()));
    return full;
}

// Set once the stand-in closed its output on purpose: it goes on running without one.
bool outputClosed = false;

void out(const std::string& text) {
    if (outputClosed) return;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n <= 0) std::exit(0);  // nobody reads our console any more
        done += static_cast<std::size_t>(n);
    }
}

class Server {
  public:
    explicit Server(const Options& options)
        : options_(options),
          world_(static_cast<std::uint32_t>(options.number("seed", 1))),
          start_(Clock::now()) {
        const std::string logPath = options.text("log");
        if (!logPath.empty()) log_.open(logPath, std::ios::app);
        if (log_) {
            log_ << logStamp() << startedMark << " pid " << ::getpid() << '\n';
            log_.flush();
        }
        world_.addHumans(static_cast<int>(options.number("humans", 0)));
        // human_names=NAME1\nNAME2: the names of the first humans, one a line.
        if (const std::string names = options.text("human_names"); !names.empty()) {
            std::vector<std::string> given;
            std::istringstream lines(names);
            for (std::string name; std::getline(lines, name);) given.push_back(name);
            world_.nameHumans(given);
        }
        // names=A,B: the names of the next humans to join, "A connected" on the console.
        std::stringstream chosen(options.text("names"));
        for (std::string name; std::getline(chosen, name, ',');) {
            world_.chosenNames.push_back(name);
        }
    }

    // The arguments as engines of the family read them: each one that holds a space is
    // put between double quotes, all are joined with spaces, and the result is cut into
    // commands at every "+" outside quotes. Text before the first "+" is no command.
    void applyArguments(const std::vector<std::string>& args) {
        for (const std::string& command : startupCommands(args)) {
            const Command c = parseCommand(command);
            if (c.name == "exec" && !c.words.empty()) {
                exec(c.words[0]);
            } else {
                run(command);
            }
        }
        if (const auto port = cvars_.find("net_port"); port != cvars_.end()) {
            out("Opening IP socket: 0.0.0.0:" + port->second + "\n");
        }
    }

    void exec(const std::string& file) {
        std::ifstream in("main/" + file);
        if (!in) {
            out("couldn't exec " + file + "\n");
            return;
        }
        out("execing " + file + "\n");
        std::string line;
        while (std::getline(in, line)) execute(line);
    }

    void execute(const std::string& line) {
        for (const std::string& command : splitCommands(line)) run(command);
    }

    void received(const std::string& line) {
        if (log_) {
            log_ << logStamp() << line << '\n';
            log_.flush();
        }
        // crash_on=TEXT: a line that holds TEXT makes it die of a segmentation fault.
        if (const std::string crashOn = options_.text("crash_on");
            !crashOn.empty() && line.find(crashOn) != std::string::npos) {
            ::signal(SIGSEGV, SIG_DFL);
            ::raise(SIGSEGV);
        }
        execute(line);
    }

    // Called about every 50 ms.
    void tick() {
        const auto now = Clock::now();
        const long exitAfter = options_.number("exit_after_ms", -1);
        if (exitAfter >= 0 && now - start_ >= std::chrono::milliseconds(exitAfter)) {
            out("Fatal error: the stand-in was told to fail.\n");
            std::exit(static_cast<int>(options_.number("exit_code", 3)));
        }
        // crash_after_ms: dies of a segmentation fault, as a crashing engine does.
        const long crashAfter = options_.number("crash_after_ms", -1);
        if (crashAfter >= 0 && now - start_ >= std::chrono::milliseconds(crashAfter)) {
            ::signal(SIGSEGV, SIG_DFL);
            ::raise(SIGSEGV);
        }
        // close_output_after_ms: closes its console output but keeps reading commands.
        const long closeAfter = options_.number("close_output_after_ms", -1);
        if (!outputClosed && closeAfter >= 0 &&
            now - start_ >= std::chrono::milliseconds(closeAfter)) {
            ::close(STDOUT_FILENO);
            ::close(STDERR_FILENO);
            outputClosed = true;
        }
        if (!mapLoaded_ && !pendingMap_.empty() &&
            now - start_ >= std::chrono::milliseconds(options_.number("map_delay_ms", 500))) {
            loadMap();
        }
        const long step = options_.number("step_ms", 3000);
        if (mapLoaded_ && step > 0 && now - lastStep_ >= std::chrono::milliseconds(step)) {
            lastStep_ = now;
            out(world_.step());
        }
    }

    void startupFaults() {
        if (options_.number("binary", 0) != 0) {
            std::string line = "binary:";
            for (int b = 0x80; b <= 0xFF; ++b) line += static_cast<char>(b);
            out(line + "\n");
        }
        long flood = options_.number("flood_bytes", 0);
        // flood_delay_ms: time for clients of the run to gather before the flood.
        if (flood > 0) {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(options_.number("flood_delay_ms", 0)));
        }
        const std::string junk(99, 'x');
        const auto floodStart = Clock::now();
        while (flood > 0) {
            out(junk + "\n");
            flood -= 100;
        }
        // flood_report: the seconds the flood took to write, as the reader let it go.
        if (const std::string report = options_.text("flood_report"); !report.empty()) {
            const std::chrono::duration<double> took = Clock::now() - floodStart;
            std::ofstream(report) << took.count() << "\n";
        }
    }

  private:
    void loadMap() {
        mapLoaded_ = true;
        world_.map = pendingMap_;
        world_.setBots(static_cast<int>(std::atol(cvars_["bot_minplayers"].c_str())));
        out("Loading map " + world_.map + "\n");
        lastStep_ = Clock::now();
    }

    void run(const std::string& text) {
        const Command c = parseCommand(text);
        if (c.name.empty()) return;
        if (c.name == "set" || c.name == "seta" || c.name == "sets") {
            if (c.words.size() >= 2) cvars_[c.words[0]] = c.words[1];
            if (!c.words.empty() && c.words[0] == "bot_minplayers" && mapLoaded_) {
                world_.setBots(static_cast<int>(std::atol(cvars_["bot_minplayers"].c_str())));
            }
            if (!c.words.empty() && c.words[0] == "sv_maxclients") {
                world_.maxClients = static_cast<int>(std::atol(cvars_["sv_maxclients"].c_str()));
            }
        } else if (c.name == "map") {
            if (c.words.empty()) return;
            pendingMap_ = c.words[0];
            if (mapLoaded_) loadMap();
        } else if (c.name == "status") {
            status();
        } else if (c.name == "say") {
            std::string rest = c.rest;
            if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
                rest = rest.substr(1, rest.size() - 2);
            out("console: " + rest + "\n");
        } else if (c.name == "echo") {
            std::string text;
            for (const std::string& word : c.words) text += (text.empty() ? "" : " ") + word;
            out(text + "\n");
        } else if (c.name == "clientkick") {
            const int slot = c.words.empty() ? -1 : std::atoi(c.words[0].c_str());
            out(world_.kick(slot) ? "Client " + std::to_string(slot) + " kicked\n"
                                  : "Bad client slot: " + std::to_string(slot) + "\n");
        } else if (c.name == "quit") {
            // ignore_quit=N: the first N "quit" lines go unheeded (-1: all of them).
            const long ignore = options_.number("ignore_quit", 0);
            if (ignore < 0 || quitsIgnored_ < ignore) {
                ++quitsIgnored_;
                return;
            }
            out("Server quits.\n");
            std::exit(0);
        } else {
            out("Unknown command \"" + c.name + "\"\n");
        }
    }

    void status() {
        if (!mapLoaded_) {
            out("Server is not running.\n");
            return;
        }
        const long delay = options_.number("status_delay_ms", 0);
        if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        const std::string answer = world_.statusAnswer();
        const long pieces = std::max(1L, options_.number("status_split", 1));
        const std::size_t size = answer.size() / static_cast<std::size_t>(pieces) + 1;
        for (std::size_t at = 0; at < answer.size(); at += size) {
            out(answer.substr(at, size));
            if (pieces > 1) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    const Options& options_;
    standin::World world_;
    std::map<std::string, std::string> cvars_;
    std::ofstream log_;
    std::string pendingMap_;
    bool mapLoaded_ = false;
    long quitsIgnored_ = 0;
    Clock::time_point start_, lastStep_;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> plusArgs;
    const Options options = readOptions(argc, argv, plusArgs);
    // ignore_sigterm=1: a server that only SIGKILL ends.
    if (options.number("ignore_sigterm", 0) != 0) ::signal(SIGTERM, SIG_IGN);
    Server server(options);
    out("MoH:Breakthrough stand-in dedicated server\n");
    server.startupFaults();
    server.applyArguments(plusArgs);

    std::string input;
    bool inputOpen = true;
    for (;;) {
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        const int ready = inputOpen ? poll(&fd, 1, 50) : (::usleep(50000), 0);
        if (ready > 0) {
            char buffer[4096];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                inputOpen = false;
            } else {
                input.append(buffer, static_cast<std::size_t>(n));
                std::size_t end;
                while ((end = input.find('\n')) != std::string::npos) {
                    const std::string line = input.substr(0, end);
                    input.erase(0, end + 1);
                    server.received(line);
                }
            }
        }
        server.tick();
    }
}
