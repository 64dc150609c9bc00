// The console channel to the running server: command lines to its input, its output into
// the console text, and the administrator's command field.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "app/Controls.h"
#include "common/Clock.h"
#include "server/ServerProcess.h"

namespace corvane {

inline constexpr std::size_t consoleCap = 16384;
// How much of the newest output the channel keeps for readers of fresh answers.
inline constexpr std::size_t receivedKeep = 2 * consoleCap;

// Output bytes as console text: a byte outside 7-bit ASCII shows as "?".
std::string decodeConsoleOutput(std::string_view bytes);

class ConsoleChannel {
  public:
    ConsoleChannel(Controls& controls, Clock& clock,
                   std::chrono::milliseconds writeTimeout = std::chrono::milliseconds(2000));

    // The process of the current run; commands go nowhere without one.
    void setProcess(std::shared_ptr<ServerProcess> process);

    // Sends text and one line feed as 7-bit ASCII, whole (one line at a time from all
    // threads), then pauses the calling thread for 0.25 s. A line the server does not
    // take within 2 s is abandoned and the console says so.
    void talkToServer(const std::string& text);

    // Action of the command field: "/..." is sent raw, anything else as a chat line.
    void rconCommand();

    // A chunk of the server's output, on the main thread.
    void gotData(std::string_view chunk);

    // Output characters received since the channel was made; only ever grows. Taken
    // before a command is sent, it marks where the answer to that command can begin.
    std::uint64_t receivedCount() const;
    // The output received after mark, independent of what the console view shows. When
    // more than receivedKeep arrived since, only the newest receivedKeep characters.
    std::string receivedSince(std::uint64_t mark) const;

  private:
    Controls& controls_;
    Clock& clock_;
    std::chrono::milliseconds writeTimeout_;
    std::mutex lineMutex_;  // one whole line at a time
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
};

}  // namespace corvane
