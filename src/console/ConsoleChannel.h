// The console channel to the running server: command lines to its input, its output into
// the console text, and the administrator's command field.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/Clock.h"
#include "model/Controls.h"
#include "process/ServerProcess.h"
#include "run/CommandSource.h"
#include "status/StatusRecogniser.h"

namespace corvane {

inline constexpr std::size_t consoleCap = 16384;
// How much of the newest output the channel keeps for readers of fresh answers.
inline constexpr std::size_t receivedKeep = 2 * consoleCap;

// Output bytes as console text, one character for one: a byte outside 7-bit ASCII, a
// control character other than tab and line feed (carriage return included) and DEL show
// as "?", so no line the server prints can move the cursor or drive a terminal.
std::string decodeConsoleOutput(std::string_view bytes);

// Text as one line for the server's input, line feed included: printable 7-bit ASCII and
// space pass, any other character (NUL, control characters, line breaks, anything beyond
// ASCII) becomes "?", so no line can carry a second command or bytes the server misreads.
std::string serverInputLine(std::string_view text);

// Lines reach the server one at a time, in the order they were handed over from any
// thread, with a 0.25 s pause after each. The thread that made the channel is the main
// thread: there, handing a line over returns at once and a writer thread writes it; any
// other thread returns once its line was written and its pause has passed, as the
// supervision loop's timing expects, and writes and pauses itself when no line is queued
// or being written before it.
class ConsoleChannel {
  public:
    ConsoleChannel(Controls& controls, Clock& clock,
                   std::chrono::milliseconds writeTimeout = std::chrono::milliseconds(2000));
    ConsoleChannel(const ConsoleChannel&) = delete;
    ConsoleChannel& operator=(const ConsoleChannel&) = delete;
    ~ConsoleChannel();

    // The process of the current run; commands go nowhere without one. A line goes to the
    // process that was current when it was handed over.
    void setProcess(std::shared_ptr<ServerProcess> process);

    // Told on the thread that wrote the line (the writer, or a waiting thread writing its
    // own), with no lock held, of each line as the server took it (in its serverInputLine
    // form, without the line feed) and where it came from. Set before the first line is
    // handed over; it must return quickly.
    using SentLineTap = std::function<void(std::string_view line, const CommandSource& source)>;
    void setSentLineTap(SentLineTap tap);

    // Sends text as one serverInputLine, whole, then pauses 0.25 s (on the thread whose
    // turn it is to write: see above). A line the server does not take within 2 s is
    // abandoned and the console says so.
    void talkToServer(const std::string& text, const CommandSource& source = {});
    // Several lines handed over together: nothing from another thread comes between them.
    void talkLines(const std::vector<std::string>& texts, const CommandSource& source = {});
    // Runs then on the writer thread once every line handed over before it was written
    // and paused after, and delay has passed on the clock. then may only touch the model.
    void afterLines(Duration delay, std::function<void()> then);
    // Any thread but the main thread: waits until everything handed over so far is done.
    void waitUntilWritten();
    // Lines and work handed over and not yet done.
    std::size_t pendingJobs() const;
    // Ends the writer: what was not written yet is dropped, waiting threads go on.
    void stop();

    // A line of the administrator's, sent as the command field sends it: the spinner runs
    // and the status says so while it goes out.
    void adminCommand(const std::string& command, const CommandSource& source);

    // A chunk of the server's output, on the main thread.
    void gotData(std::string_view chunk);

    // Output characters received since the channel was made; only ever grows. Taken
    // before a command is sent, it marks where the answer to that command can begin.
    std::uint64_t receivedCount() const;
    // The output received after mark, independent of what the console view shows. When
    // more than receivedKeep arrived since, only the newest receivedKeep characters.
    std::string receivedSince(std::uint64_t mark) const;

    // The answer to a "status" about to be sent is looked for in the output that arrives
    // from now on (StatusRecogniser), replacing any earlier search. Any thread.
    void lookForStatusAnswer();
    // What has arrived of that answer, when it changed since the last call; once it is
    // whole it is handed over once, and nothing more is looked for. Any thread.
    std::optional<StatusReading> statusAnswerNews();
    bool hasStatusAnswerNews() const;
    // Told on the thread that delivers output, with no lock held, when what has arrived of
    // the answer changed. Set before output flows; it must return quickly.
    void setStatusAnswerNotice(std::function<void()> notice);

  private:
    struct Job {
        std::optional<std::string> line;  // already encoded, with its line feed
        std::shared_ptr<ServerProcess> process;
        Duration pause{0};
        std::function<void()> then;
        CommandSource source;
    };
    void handOver(std::vector<Job> jobs);
    void writerLoop();
    void runJob(Job& job);  // on the thread whose turn it is to write

    Controls& controls_;
    Clock& clock_;
    std::chrono::milliseconds writeTimeout_;
    const std::thread::id mainThread_ = std::this_thread::get_id();
    mutable std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::deque<Job> queue_;
    std::uint64_t handedOver_ = 0, done_ = 0;  // jobs, counted since the start
    bool writing_ = false;                     // a thread is writing a line or pausing after one
    bool stopped_ = false;
    std::thread writer_;       // started with the first job
    SentLineTap sentLineTap_;  // set before the first line
    std::mutex processMutex_;
    std::shared_ptr<ServerProcess> process_;
    mutable std::mutex receivedMutex_;
    std::uint64_t received_ = 0;
    // The last characters received, at most receivedKeep, as a ring: the character
    // number k of all received is at k % receivedKeep, so output is never moved. Only
    // gotData writes it; readers copy from it under receivedMutex_.
    std::unique_ptr<char[]> recent_;
    // A chunk decoded whole when it cannot lie in the ring in one piece; main thread.
    std::string scratch_;
    // Fed in gotData under receivedMutex_, so the search begins exactly where it was asked.
    StatusRecogniser statusAnswer_;
    bool statusNews_ = false;  // under receivedMutex_
    std::function<void()> statusNotice_;
};

}  // namespace corvane
