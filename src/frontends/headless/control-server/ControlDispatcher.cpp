/*
 * Maps each control request to a call on the run API and encodes what comes back as one answer
 * line. Queries are encoded straight from the run's data, while commands pass through
 * commandAnswer, which writes a record whether the run accepted or refused them. What the
 * dispatcher cannot do itself, such as starting a subscription or holding back a quit's answer, it
 * leaves to the caller as flags in Outcome. A quit that waits therefore takes two steps: handle
 * first, then quitAnswer once the run has ended.
 */
#include "frontends/headless/control-server/ControlDispatcher.h"

#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace corvane::headless {

namespace {

// These names go out in error answers as the code a client sees, so changing one changes the
// protocol. The switch has no default, which lets the compiler warn about a code without a name;
// the last return covers a value outside the enum.
std::string_view codeName(CommandResult::Code code) {
    switch (code) {
        case CommandResult::Code::ok:
            return "ok";
        case CommandResult::Code::noRun:
            return "no run";
        case CommandResult::Code::wrongPhase:
            return "wrong phase";
        case CommandResult::Code::stalePlayer:
            return "stale player";
        case CommandResult::Code::unknownMap:
            return "unknown map";
        case CommandResult::Code::badValue:
            return "bad value";
        case CommandResult::Code::refused:
            return "refused";
    }
    return "refused";
}

// Outside text in a record stays on its line; the table's padding is left out.
std::string oneLine(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    std::string shown(text);
    for (char& c : shown) {
        // The cast matters where char is signed: bytes of a UTF-8 name from 0x80 up would be
        // negative, compare below 0x20 and turn into "?". Line feeds and tabs do become "?", so
        // one command stays one record.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return shown;
}

}  // namespace

std::string controlClientDetail(uid_t uid, pid_t pid) {
    return "uid " + std::to_string(uid) + " pid " + std::to_string(pid);
}

std::string describeCommand(const ControlRequest& request) {
    const std::string name(requestName(request.kind));
    // Requests whose kind says everything fall to the default and show only their name; a new kind
    // that carries a value needs its own case to have it recorded.
    switch (request.kind) {
        case RequestKind::say:
        case RequestKind::raw:
        case RequestKind::map:
            return name + " " + oneLine(request.text);
        case RequestKind::kick:
        case RequestKind::ban:
            return name + " slot " + oneLine(request.player.slot) + " (" +
                   oneLine(request.player.name) + ", " + oneLine(request.player.address) + ")";
        case RequestKind::bots:
            return name + " " + std::to_string(request.count);
        case RequestKind::quit:
            return request.wait ? "quit (waiting for the end)" : "quit";
        default:
            return name;
    }
}

std::string newRunInstance() {
    std::array<unsigned char, 8> bytes{};
    std::size_t got = 0;
    // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop goes on
    // from got until all 8 are filled.
    while (got < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            // Without the kernel's source (never on a current Linux) the time still differs
            // between two programs.
            const auto now = std::chrono::steady_clock::now().time_since_epoch().count() ^
                             static_cast<long long>(::getpid());
            // Overwrites all 8 bytes, those already read included, and relies on now being 8 bytes
            // wide.
            std::memcpy(bytes.data(), &now, bytes.size());
            break;
        }
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char b : bytes) {
        // High half first, so the byte 0xa7 becomes "a7" and the 8 bytes always give 16 digits,
        // leading zeros kept.
        text.push_back(kHex[b >> 4]);
        text.push_back(kHex[b & 15]);
    }
    return text;
}

// The run is held by reference and must outlive the dispatcher. An empty record function is
// allowed; commands are then carried out without a record.
ControlDispatcher::ControlDispatcher(RunApi& run, std::string documentPath,
                                     std::function<void(const std::string&)> record,
                                     std::string instance)
    : run_(run),
      documentPath_(std::move(documentPath)),
      record_(std::move(record)),
      instance_(std::move(instance)) {}

std::string ControlDispatcher::commandAnswer(const ControlRequest& request,
                                             const CommandResult& result,
                                             const CommandSource& source) {
    // The record starts with the source's mark, which tells who gave the command. It is written
    // before the answer is returned, so it exists by the time the client can learn the result.
    std::string line = source.logMark() + " " + describeCommand(request);
    if (!result.ok()) line += ": refused: " + result.message;
    if (record_) record_(line);
    if (result.ok()) return encodeOk(request.id);
    // A refusal without a message still gives the client a text, the word "refused".
    return encodeError(request.id, codeName(result.code),
                       result.message.empty() ? std::string("refused") : result.message);
}

// The phase is read at this call, not when the quit was accepted, so calling it before the run has
// ended would report an earlier phase.
std::string ControlDispatcher::quitAnswer(std::string_view id) const {
    return encodeOk(id, phaseJson(runPhaseName(run_.status().phase)));
}

ControlDispatcher::Outcome ControlDispatcher::handle(const ControlRequest& request,
                                                     const CommandSource& source) {
    Outcome outcome;
    const auto player = [&] { return request.player; };
    // Shared ending of all the commands: it records, encodes the answer and sets done. Queries and
    // subscribe do not use it, so they leave no record here and done stays false.
    const auto command = [&](const CommandResult& result) {
        outcome.answer = commandAnswer(request, result, source);
        outcome.done = result.ok();
    };
    switch (request.kind) {
        case RequestKind::hello: {
            HelloInfo hello;
            hello.document = documentPath_;
            // One status is taken for both fields, so the phase and the server name belong to the
            // same moment.
            const RunStatus status = run_.status();
            hello.phase = std::string(runPhaseName(status.phase));
            hello.serverName = status.serverName;
            hello.instance = instance_;
            outcome.answer = encodeOk(request.id, helloJson(hello));
            break;
        }
        case RequestKind::players:
            outcome.answer = encodeOk(request.id, playersJson(run_.players()));
            break;
        case RequestKind::status:
            outcome.answer = encodeOk(request.id, statusJson(run_.status(), run_.notices()));
            break;
        case RequestKind::maps:
            outcome.answer = encodeOk(request.id, mapsJson(run_.availableMaps()));
            break;
        case RequestKind::say:
            command(run_.say(request.text, source));
            break;
        case RequestKind::raw:
            command(run_.raw(request.text, source));
            break;
        case RequestKind::kick:
            command(run_.kick(player(), source));
            break;
        case RequestKind::ban:
            command(run_.ban(player(), source));
            break;
        case RequestKind::map:
            command(run_.changeMap(request.text, source));
            break;
        case RequestKind::bots:
            command(run_.setBots(static_cast<int>(request.count), source));
            break;
        case RequestKind::restart:
            command(run_.restart(source));
            break;
        case RequestKind::cancelRestart:
            command(run_.cancelRestart(source));
            break;
        case RequestKind::quit:
            command(run_.quit(source));
            // Only an accepted quit waits. Its ready answer is thrown away, though the record is
            // already written; a refused quit keeps its error and is answered at once.
            if (outcome.done && request.wait) {
                outcome.answer.clear();
                outcome.waitForEnd = true;
            }
            break;
        case RequestKind::subscribe:
            // Only the answer and the wish are set here; the caller does the subscribing, with
            // sinceBytes taken from the request's count.
            outcome.answer = encodeOk(request.id);
            outcome.subscribe = true;
            outcome.sinceBytes = static_cast<std::uint64_t>(request.count);
            break;
    }
    // A client takes no longer line from the run (a list of many thousand maps).
    if (outcome.answer.size() > kMaxRunLineBytes + 1) {
        // The limit counts a line without its ending, hence one byte more in the test and one less
        // in the message. Only the answer is replaced: done and the other flags keep what the
        // request already brought about.
        outcome.answer =
            encodeError(request.id, "too large",
                        "the answer would be " + std::to_string(outcome.answer.size() - 1) +
                            " bytes, longer than the " + std::to_string(kMaxRunLineBytes) +
                            " a line of the control protocol may have");
    }
    return outcome;
}

}  // namespace corvane::headless
