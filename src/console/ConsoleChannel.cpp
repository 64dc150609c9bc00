/*
 * Carries command lines to the server process and its output back to the console text. Each line
 * becomes a Job, and handOver either runs the jobs on the calling thread or queues them for
 * writerLoop; writing_ makes the two take turns, while handedOver_ and done_ tell waiting threads
 * when their jobs are through. In the other direction gotData decodes output into a ring addressed
 * by the running total received_, feeds the status search and then the console. The process, the
 * queue and the received data have a mutex each, and none is held while runJob writes or pauses.
 */
#include "console/ConsoleChannel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/ControlCharacters.h"
#include "common/Text.h"

namespace corvane {

namespace {
constexpr Duration commandPause{0.25};
constexpr std::string_view abandonedNotice =
    "\n[Corvane: the server did not take a command within 2 seconds; it was not sent.]\n";
}  // namespace

std::string decodeConsoleOutput(std::string_view bytes) {
    std::string text;
    text.resize(bytes.size());
    consoleTextInto(bytes.data(), bytes.size(), text.data());
    return text;
}

std::string serverInputLine(std::string_view text) {
    std::string line = toAsciiLossy(text);
    for (char& c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7e) c = '?';
    }
    // Added after the loop, which would have turned the line feed into "?".
    line += '\n';
    return line;
}

// The ring starts uninitialised, so a reader must stay within the received_ characters written so
// far.
ConsoleChannel::ConsoleChannel(Controls& controls, Clock& clock,
                               std::chrono::milliseconds writeTimeout)
    : controls_(controls),
      clock_(clock),
      writeTimeout_(writeTimeout),
      recent_(std::make_unique_for_overwrite<char[]>(receivedKeep)) {}

ConsoleChannel::~ConsoleChannel() {
    stop();
}

void ConsoleChannel::setProcess(std::shared_ptr<ServerProcess> process) {
    std::lock_guard lock(processMutex_);
    process_ = std::move(process);
}

void ConsoleChannel::setSentLineTap(SentLineTap tap) {
    sentLineTap_ = std::move(tap);
}

void ConsoleChannel::talkToServer(const std::string& text, const CommandSource& source) {
    talkLines({text}, source);
}

void ConsoleChannel::talkLines(const std::vector<std::string>& texts, const CommandSource& source) {
    // One copy of the pointer serves the whole batch: a setProcess meanwhile does not split it
    // between two servers, and the jobs keep the process object alive.
    std::shared_ptr<ServerProcess> process;
    {
        std::lock_guard lock(processMutex_);
        process = process_;
    }
    std::vector<Job> jobs;
    jobs.reserve(texts.size());
    for (const std::string& text : texts) {
        std::string line = serverInputLine(text);
        jobs.push_back(Job{std::move(line), process, commandPause, {}, source});
    }
    handOver(std::move(jobs));
}

// A job without a line. Because it has a then, handOver queues it even on a thread that could
// write for itself, and a caller off the main thread waits until then has run.
void ConsoleChannel::afterLines(Duration delay, std::function<void()> then) {
    std::vector<Job> jobs;
    jobs.push_back(Job{std::nullopt, nullptr, delay, std::move(then), {}});
    handOver(std::move(jobs));
}

void ConsoleChannel::handOver(std::vector<Job> jobs) {
    const bool onMain = std::this_thread::get_id() == mainThread_;
    std::uint64_t ticket = 0;
    bool ownTurn = false;
    {
        std::lock_guard lock(queueMutex_);
        if (stopped_) return;
        handedOver_ += jobs.size();
        // The number of the batch's last job. With 5 jobs handed over before and 3 now, it is 8,
        // and since jobs finish in the order of handing over, done_ >= 8 means all three are
        // through.
        ticket = handedOver_;
        // A thread that would wait for its lines writes them itself when nothing is queued
        // or being written: waking the writer thread to do it would cost two wake-ups more.
        ownTurn = !onMain && queue_.empty() && !writing_ &&
                  std::none_of(jobs.begin(), jobs.end(), [](const Job& j) { return bool(j.then); });
        if (ownTurn) {
            // Set under the same lock that found the queue empty, and kept for the whole batch, so
            // lines from other threads queue up behind it.
            writing_ = true;
        } else {
            for (Job& job : jobs) queue_.push_back(std::move(job));
            if (!writer_.joinable()) writer_ = std::thread([this] { writerLoop(); });
        }
    }
    if (ownTurn) {
        for (Job& job : jobs) {
            {
                std::lock_guard lock(queueMutex_);
                // Looked at before each line, so stop() drops the rest of a batch already under
                // way.
                if (stopped_) break;
            }
            runJob(job);
            std::lock_guard lock(queueMutex_);
            ++done_;
        }
        {
            std::lock_guard lock(queueMutex_);
            writing_ = false;
        }
        queueChanged_.notify_all();  // lines queued meanwhile, and their waiters
        return;
    }
    queueChanged_.notify_all();
    if (onMain) return;
    std::unique_lock lock(queueMutex_);
    queueChanged_.wait(lock, [&] { return stopped_ || done_ >= ticket; });
}

// The ticket is read once, so jobs handed over during the wait do not prolong it.
void ConsoleChannel::waitUntilWritten() {
    std::unique_lock lock(queueMutex_);
    const std::uint64_t ticket = handedOver_;
    queueChanged_.wait(lock, [&] { return stopped_ || done_ >= ticket; });
}

std::size_t ConsoleChannel::pendingJobs() const {
    std::lock_guard lock(queueMutex_);
    return static_cast<std::size_t>(handedOver_ - done_);
}

// A job the writer has begun is finished first, its pause and then included, so this can block for
// that long. A second call does no harm, and handOver drops whatever comes later.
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
            queueChanged_.wait(lock, [this] { return stopped_ || (!queue_.empty() && !writing_); });
            if (stopped_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
            // Set before the lock is released: with the last job taken the queue looks empty, and
            // another thread would otherwise write during this job's line or pause.
            writing_ = true;
        }
        runJob(job);
        {
            std::lock_guard lock(queueMutex_);
            ++done_;
            writing_ = false;
        }
        queueChanged_.notify_all();
    }
}

void ConsoleChannel::runJob(Job& job) {
    // A server that has ended loses the line; that is all.
    if (job.line && job.process) {
        const WriteStatus status = job.process->write(*job.line, writeTimeout_);
        if (status == WriteStatus::timedOut) {
            controls_.appendText(outlet::theText, abandonedNotice);
        } else if (status == WriteStatus::written && sentLineTap_) {
            const std::string_view line = *job.line;
            // The line ends with the line feed serverInputLine added, so its size is at least 1
            // and the subtraction cannot wrap.
            sentLineTap_(line.substr(0, line.size() - 1), job.source);
        }
    }
    // The pause follows a lost or abandoned line too. For an afterLines job it is the delay before
    // then.
    clock_.pause(job.pause);
    // The job still counts as not done here, so then must not hand over lines or wait for them:
    // the writer would be waiting for itself.
    if (job.then) job.then();
}

void ConsoleChannel::adminCommand(const std::string& command, const CommandSource& source) {
    controls_.setAnimating(outlet::manSpinner, true);
    controls_.setTextAndColour(outlet::manServerStatus, "A message was sent by the admin.",
                               TextColour::blue);
    talkToServer(command, source);
    // The spinner runs while the line goes out.
    Controls& controls = controls_;
    // Queued behind the line, so the spinner runs on through the line's pause. The Controls object
    // must outlive this job.
    afterLines(Duration(0), [&controls] { controls.setAnimating(outlet::manSpinner, false); });
}

void ConsoleChannel::gotData(std::string_view chunk) {
    const std::size_t size = chunk.size();
    std::string_view text;
    bool news = false;  // about the awaited status answer
    {
        std::lock_guard lock(receivedMutex_);
        const std::size_t at = static_cast<std::size_t>(received_ % receivedKeep);
        received_ += size;
        if (size <= receivedKeep - at) {
            // Decoded once, into the record; the console copies it from there. Only this
            // thread writes the ring, so the view stays valid after the lock is released.
            consoleTextInto(chunk.data(), size, recent_.get() + at);
            text = std::string_view(recent_.get() + at, size);
        } else {
            // It would wrap, or it is longer than the record: decoded whole on the side
            // for the console, and its newest receivedKeep characters into the ring.
            if (scratch_.size() < size) scratch_.resize(size);
            consoleTextInto(chunk.data(), size, scratch_.data());
            text = std::string_view(scratch_.data(), size);
            const std::size_t kept = std::min(size, receivedKeep);
            // With 32760 characters received and a chunk of 20, the total is 32780: from is 32760,
            // 8 characters fill the end of the ring and 12 go to its start. Of a chunk longer than
            // the ring, the oldest characters are skipped, yet the rest still lie at their number
            // modulo receivedKeep.
            const std::size_t from = static_cast<std::size_t>((received_ - kept) % receivedKeep);
            const std::size_t head = std::min(kept, receivedKeep - from);
            const char* const newest = chunk.data() + (size - kept);
            consoleTextInto(newest, head, recent_.get() + from);
            consoleTextInto(newest + head, kept - head, recent_.get());
        }
        if (statusAnswer_.feed(text)) news = statusNews_ = true;
    }
    controls_.appendTextCapped(outlet::theText, text, consoleCap);
    // Asks the local flag, since another thread may have fetched the news and cleared statusNews_
    // once the lock was released.
    if (news && statusNotice_) statusNotice_();
}

std::uint64_t ConsoleChannel::receivedCount() const {
    std::lock_guard lock(receivedMutex_);
    return received_;
}

std::string ConsoleChannel::receivedSince(std::uint64_t mark) const {
    std::lock_guard lock(receivedMutex_);
    if (mark >= received_) return {};
    const std::uint64_t held = std::min<std::uint64_t>(received_, receivedKeep);
    // A mark too far back is cut to what the ring still holds. For mark 32760 and 32780 received,
    // count is 20, read as 8 characters from the end and 12 from the start.
    const auto count = static_cast<std::size_t>(std::min(received_ - mark, held));
    const std::size_t at = static_cast<std::size_t>((received_ - count) % receivedKeep);
    const std::size_t head = std::min(count, receivedKeep - at);
    std::string text;
    text.reserve(count);
    text.append(recent_.get() + at, head);
    text.append(recent_.get(), count - head);
    return text;
}

void ConsoleChannel::lookForStatusAnswer() {
    std::lock_guard lock(receivedMutex_);
    // The recogniser is told whether the next character begins a line. The test for zero comes
    // first, as there is no previous character to look at then.
    const bool atLineStart =
        received_ == 0 || recent_[static_cast<std::size_t>((received_ - 1) % receivedKeep)] == '\n';
    statusAnswer_.start(atLineStart);
    statusNews_ = false;
}

std::optional<StatusReading> ConsoleChannel::statusAnswerNews() {
    std::lock_guard lock(receivedMutex_);
    if (!statusNews_) return std::nullopt;
    statusNews_ = false;
    StatusReading reading = statusAnswer_.reading();
    // The reading is taken before the search ends, so the whole answer still reaches the caller.
    if (statusAnswer_.complete()) statusAnswer_.stop();
    return reading;
}

bool ConsoleChannel::hasStatusAnswerNews() const {
    std::lock_guard lock(receivedMutex_);
    return statusNews_;
}

void ConsoleChannel::setStatusAnswerNotice(std::function<void()> notice) {
    statusNotice_ = std::move(notice);
}

}  // namespace corvane
