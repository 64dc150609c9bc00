/*
 * Carries text both ways between the program and the server process. Commands are reduced to
 * ASCII, written to the current process and followed by a pause; output is decoded, counted and
 * then shown in the console. processMutex_ guards the process pointer, and receivedMutex_ guards
 * what has been received.
 */
#include "server/ConsoleChannel.h"

#include "common/Text.h"
#include "server/ChatLine.h"

namespace corvane {

namespace {
constexpr Duration commandPause{0.25};
constexpr std::string_view abandonedNotice =
    "\n[Corvane: the server did not take a command within 2 seconds; it was not sent.]\n";
}  // namespace

std::string decodeConsoleOutput(std::string_view bytes) {
    std::string text(bytes);
    for (char& c : text) {
        if (static_cast<unsigned char>(c) > 127) c = '?';
    }
    return text;
}

ConsoleChannel::ConsoleChannel(Controls& controls, Clock& clock,
                               std::chrono::milliseconds writeTimeout)
    : controls_(controls), clock_(clock), writeTimeout_(writeTimeout) {}

void ConsoleChannel::setProcess(std::shared_ptr<ServerProcess> process) {
    std::lock_guard lock(processMutex_);
    process_ = std::move(process);
}

void ConsoleChannel::talkToServer(const std::string& text) {
    const std::string line = toAsciiLossy(text) + "\n";
    // The copied pointer keeps the process alive during the write, even if setProcess replaces it,
    // and lets setProcess go ahead without waiting for a slow write.
    std::shared_ptr<ServerProcess> process;
    {
        std::lock_guard lock(processMutex_);
        process = process_;
    }
    if (process) {
        // The process writes each line whole; no lock of the channel is held meanwhile. A
        // server that has ended loses the line; that is all.
        if (process->write(line, writeTimeout_) == WriteStatus::timedOut) {
            controls_.appendText(outlet::theText, abandonedNotice);
        }
    }
    // The pause comes even when there was no process or the line was abandoned.
    clock_.sleepFor(commandPause);
}

void ConsoleChannel::rconCommand() {
    const std::string field = controls_.text(outlet::rconCommandText);
    // "/status" is sent as "status"; an empty field also takes the chat line branch.
    const std::string command = field.starts_with('/') ? field.substr(1) : chatLine(field);
    controls_.setAnimating(outlet::manSpinner, true);
    controls_.setTextAndColour(outlet::manServerStatus, "A message was sent by the admin.",
                               TextColour::blue);
    talkToServer(command);
    controls_.setAnimating(outlet::manSpinner, false);
}

void ConsoleChannel::gotData(std::string_view chunk) {
    std::string text = decodeConsoleOutput(chunk);
    {
        std::lock_guard lock(receivedMutex_);
        // Counted after decoding, under the same lock the readers take, so a mark and the text
        // after it use the same units.
        received_ += text.size();
        recent_.append(text);
        if (recent_.size() > receivedKeep) recent_.erase(0, recent_.size() - receivedKeep);
    }
    controls_.appendTextCapped(outlet::theText, std::move(text), consoleCap);
}

std::uint64_t ConsoleChannel::receivedCount() const {
    std::lock_guard lock(receivedMutex_);
    return received_;
}

std::string ConsoleChannel::receivedSince(std::uint64_t mark) const {
    std::lock_guard lock(receivedMutex_);
    // Nothing is newer than such a mark; the test also keeps the unsigned subtraction below from
    // wrapping.
    if (mark >= received_) return {};
    const std::uint64_t fresh = received_ - mark;
    if (fresh >= recent_.size()) return recent_;
    return recent_.substr(recent_.size() - static_cast<std::size_t>(fresh));
}

}  // namespace corvane
