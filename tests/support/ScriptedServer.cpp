/*
 * Acts as a server process without running one: it keeps the lines and signals sent to it, stamped
 * with the clock's seconds since start(), and answers, ignores or ends as its test has set.
 * Nothing happens on its own, so delayed answers and a timed end come about only when isRunning()
 * is polled. One mutex guards the state, and the output, line and end handlers are called after it
 * is released, so they can call back into the server. Writes and signals fail before start() and
 * after the end.
 */
#include "ScriptedServer.h"

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace corvane::test {

std::vector<ScriptedServer::Line> ScriptedServer::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<ScriptedServer::Line> ScriptedServer::linesStarting(std::string_view prefix) const {
    std::vector<Line> found;
    // lines() returns a copy, so moving texts out of it leaves the record whole.
    for (Line& l : lines()) {
        if (l.text.starts_with(prefix)) found.push_back(std::move(l));
    }
    return found;
}

double ScriptedServer::secondsSinceStart() const {
    std::lock_guard lock(mutex_);
    return started_ ? Duration(clock_.now() - start_).count() : 0.0;
}

void ScriptedServer::setOutputHandler(OutputHandler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

bool ScriptedServer::start() {
    std::lock_guard lock(mutex_);
    if (startFails) return false;
    start_ = clock_.now();
    started_ = true;
    return true;
}

std::string ScriptedServer::startFailure() const {
    std::lock_guard lock(mutex_);
    return startFails ? "the scripted server was told not to start" : "";
}

void ScriptedServer::print(std::string_view text) {
    OutputHandler handler;
    {
        std::lock_guard lock(mutex_);
        // After stopReading() the handler stays empty and the text is dropped, not kept for later.
        if (reading_) handler = handler_;
    }
    if (handler) handler(text);
}

bool ScriptedServer::isRunning() {
    const double now = secondsSinceStart();
    if (onTick) onTick(now);
    std::vector<std::string> due;
    {
        std::lock_guard lock(mutex_);
        // late_ is sorted by time, so looking at its front is enough. The texts are collected
        // first because print() locks the mutex itself.
        while (!late_.empty() && late_.front().at <= now) {
            due.push_back(std::move(late_.front().text));
            late_.erase(late_.begin());
        }
    }
    for (const std::string& text : due) print(text);
    std::lock_guard lock(mutex_);
    // Set after the late answers are printed, so an answer due in the same poll as the end still
    // comes out.
    if (now >= endAfter) ended_ = true;
    return started_ && !ended_;
}

void ScriptedServer::setEndHandler(std::function<void()> ended) {
    std::lock_guard lock(mutex_);
    endHandler_ = std::move(ended);
}

bool ScriptedServer::tellsItsEnd() const {
    std::lock_guard lock(mutex_);
    return tellsEnd && endHandler_;
}

void ScriptedServer::ended() {
    std::function<void()> tell;
    {
        std::lock_guard lock(mutex_);
        if (tellsEnd) tell = endHandler_;
    }
    if (tell) tell();
}

WriteStatus ScriptedServer::write(std::string_view bytes, std::chrono::milliseconds) {
    std::string text(bytes);
    if (text.ends_with('\n')) text.pop_back();
    std::optional<std::string> answer;
    OutputHandler handler;
    bool obeyed = false;
    {
        std::lock_guard lock(mutex_);
        if (!started_ || ended_) return WriteStatus::failed;
        const double now = Duration(clock_.now() - start_).count();
        lines_.push_back({now, text});
        if (text == "status" && statusAnswer) {
            const int n = statuses_++;
            answer = statusAnswer(n);
            const double delay = answerDelay ? answerDelay(n) : 0.0;
            // A status at 3.0 s with a delay of 1.5 is queued for 4.5, behind others due at 4.5.
            // The reset below keeps it from also being delivered at once.
            if (answer && delay > 0) {
                const Late late{now + delay, std::move(*answer)};
                late_.insert(std::find_if(late_.begin(), late_.end(),
                                          [&](const Late& l) { return l.at > late.at; }),
                             late);
                answer.reset();
            }
        }
        // Compares before counting: with quitsIgnored at 2 and quits_ starting from 0, the third
        // quit ends the server. That write still returns written.
        if (text == "quit" && quits_++ >= quitsIgnored) ended_ = obeyed = true;
        if (reading_) handler = handler_;
    }
    if (obeyed) ended();
    if (onLine) onLine(text);
    if (answer && handler) handler(*answer);
    return WriteStatus::written;
}

void ScriptedServer::stopReading() {
    std::lock_guard lock(mutex_);
    reading_ = false;
}

void ScriptedServer::terminate() {
    {
        std::lock_guard lock(mutex_);
        // write() and signalGroup() check ended_ too, so whichever of the three ends the server
        // first is the only one to tell it.
        if (ended_) return;
        ended_ = true;
    }
    ended();
}

bool ScriptedServer::signalGroup(int signal) {
    bool killed = false;
    {
        std::lock_guard lock(mutex_);
        if (!started_ || ended_) return false;
        signals_.push_back({Duration(clock_.now() - start_).count(), signal});
        if (signal == SIGKILL || (signal == SIGTERM && !ignoresSigterm)) ended_ = killed = true;
    }
    if (killed) ended();
    return true;
}

std::vector<ScriptedServer::Signal> ScriptedServer::signals() const {
    std::lock_guard lock(mutex_);
    return signals_;
}

std::string ScriptedServer::statusText(const std::string& map, const std::vector<Player>& players) {
    std::string text = "map: " + map + "\n";
    text += "num score ping name            lastmsg address               qport rate\n";
    text += "--- ----- ---- --------------- ------- --------------------- ----- -----\n";
    for (const Player& p : players) {
        // Name in 16 characters from column 15; a line of 72 characters in all.
        char line[128];
        // The longest IPv4 address, 15 characters, fills the 21-character column exactly with its
        // port; "bot" sits at that column's right edge.
        const std::string where = p.address.empty() ? "bot" : p.address + ":12203";
        if (p.address.empty()) {
            std::snprintf(line, sizeof line, "%3d %5d %4d %-16.16s %25s%-3s%12s", p.slot, p.score,
                          0, p.name.c_str(), "", "bot", "");
        } else {
            std::snprintf(line, sizeof line, "%3d %5d %4d %-16.16s %6d %-21.21s %5d %5d", p.slot,
                          p.score, 50, p.name.c_str(), 0, where.c_str(), 1234, 25000);
        }
        text += line;
        text += "\n";
    }
    return text + "\n";
}

}  // namespace corvane::test
