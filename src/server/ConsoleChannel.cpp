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

std::string serverInputLine(std::string_view text) {
    std::string line = toAsciiLossy(text);
    for (char& c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7e) c = '?';
    }
    line += '\n';
    return line;
}

ConsoleChannel::ConsoleChannel(Controls& controls, Clock& clock,
                               std::chrono::milliseconds writeTimeout)
    : controls_(controls), clock_(clock), writeTimeout_(writeTimeout) {}

ConsoleChannel::~ConsoleChannel() {
    stop();
}

void ConsoleChannel::setProcess(std::shared_ptr<ServerProcess> process) {
    std::lock_guard lock(processMutex_);
    process_ = std::move(process);
}

void ConsoleChannel::talkToServer(const std::string& text) {
    talkLines({text});
}

void ConsoleChannel::talkLines(const std::vector<std::string>& texts) {
    std::shared_ptr<ServerProcess> process;
    {
        std::lock_guard lock(processMutex_);
        process = process_;
    }
    std::vector<Job> jobs;
    jobs.reserve(texts.size());
    for (const std::string& text : texts) {
        std::string line = serverInputLine(text);
        jobs.push_back(Job{std::move(line), process, commandPause, {}});
    }
    handOver(std::move(jobs));
}

void ConsoleChannel::afterLines(Duration delay, std::function<void()> then) {
    std::vector<Job> jobs;
    jobs.push_back(Job{std::nullopt, nullptr, delay, std::move(then)});
    handOver(std::move(jobs));
}

void ConsoleChannel::handOver(std::vector<Job> jobs) {
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(queueMutex_);
        if (stopped_) return;
        for (Job& job : jobs) queue_.push_back(std::move(job));
        handedOver_ += jobs.size();
        ticket = handedOver_;
        if (!writer_.joinable()) writer_ = std::thread([this] { writerLoop(); });
    }
    queueChanged_.notify_all();
    if (std::this_thread::get_id() == mainThread_) return;
    std::unique_lock lock(queueMutex_);
    queueChanged_.wait(lock, [&] { return stopped_ || done_ >= ticket; });
}

void ConsoleChannel::waitUntilWritten() {
    std::unique_lock lock(queueMutex_);
    const std::uint64_t ticket = handedOver_;
    queueChanged_.wait(lock, [&] { return stopped_ || done_ >= ticket; });
}

std::size_t ConsoleChannel::pendingJobs() const {
    std::lock_guard lock(queueMutex_);
    return static_cast<std::size_t>(handedOver_ - done_);
}

void ConsoleChannel::stop() {
    {
        std::lock_guard lock(queueMutex_);
        stopped_ = true;
        queue_.clear();
    }
    queueChanged_.notify_all();
    if (writer_.joinable()) writer_.join();
}

void ConsoleChannel::writerLoop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(queueMutex_);
            queueChanged_.wait(lock, [this] { return stopped_ || !queue_.empty(); });
            if (stopped_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        // A server that has ended loses the line; that is all.
        if (job.line && job.process &&
            job.process->write(*job.line, writeTimeout_) == WriteStatus::timedOut) {
            controls_.appendText(outlet::theText, abandonedNotice);
        }
        clock_.sleepFor(job.pause);
        if (job.then) job.then();
        {
            std::lock_guard lock(queueMutex_);
            ++done_;
        }
        queueChanged_.notify_all();
    }
}

void ConsoleChannel::rconCommand() {
    const std::string field = controls_.text(outlet::rconCommandText);
    const std::string command = field.starts_with('/') ? field.substr(1) : chatLine(field);
    controls_.setAnimating(outlet::manSpinner, true);
    controls_.setTextAndColour(outlet::manServerStatus, "A message was sent by the admin.",
                               TextColour::blue);
    talkToServer(command);
    // The spinner runs while the line goes out.
    Controls& controls = controls_;
    afterLines(Duration(0), [&controls] { controls.setAnimating(outlet::manSpinner, false); });
}

void ConsoleChannel::gotData(std::string_view chunk) {
    std::string text = decodeConsoleOutput(chunk);
    {
        std::lock_guard lock(receivedMutex_);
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
    if (mark >= received_) return {};
    const std::uint64_t fresh = received_ - mark;
    if (fresh >= recent_.size()) return recent_;
    return recent_.substr(recent_.size() - static_cast<std::size_t>(fresh));
}

}  // namespace corvane
