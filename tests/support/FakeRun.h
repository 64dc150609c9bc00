// A RunApi that records the commands it is given and whose state a test sets, for the
// clients of the run API (restart control, control socket) tested on their own. Main
// thread only, as the real run's commands are.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "run/RunApi.h"

namespace corvane::test {

class FakeRun final : public RunApi {
  public:
    struct Call {
        std::string
            command;  // "launch", "say", "raw", "kick", "ban", "map", "bots", "quit", "restart",
        // "cancelRestart", "stopNow"
        std::string argument;  // the text, command, map, count; a player's slot
        CommandSource source;
        RunApi::LaunchMode mode = RunApi::LaunchMode::attended;  // launch only
    };
    std::vector<Call> calls;
    // The answer of the next commands, by command name; done when not set.
    std::map<std::string, CommandResult> answers;

    RunStatus runStatus;
    RunNotices runNotices;
    std::vector<PlayerRow> table;
    std::string console;
    std::vector<std::string> maps;

    CommandResult launch(LaunchMode mode, const CommandSource& source) override {
        calls.push_back({"launch", {}, source, mode});
        return answer("launch");
    }
    CommandResult say(std::string_view text, const CommandSource& source) override {
        return record("say", std::string(text), source);
    }
    CommandResult raw(std::string_view command, const CommandSource& source) override {
        return record("raw", std::string(command), source);
    }
    CommandResult kick(const PlayerId& player, const CommandSource& source) override {
        return record("kick", player.slot, source);
    }
    CommandResult ban(const PlayerId& player, const CommandSource& source) override {
        return record("ban", player.slot, source);
    }
    CommandResult changeMap(std::string_view name, const CommandSource& source) override {
        return record("map", std::string(name), source);
    }
    CommandResult setBots(int count, const CommandSource& source) override {
        return record("bots", std::to_string(count), source);
    }
    CommandResult quit(const CommandSource& source) override { return record("quit", {}, source); }
    CommandResult restart(const CommandSource& source) override {
        return record("restart", {}, source);
    }
    CommandResult cancelRestart(const CommandSource& source) override {
        return record("cancelRestart", {}, source);
    }
    CommandResult stopNow(const CommandSource& source) override {
        return record("stopNow", {}, source);
    }

    RunStatus status() const override { return runStatus; }
    RunNotices notices() const override { return runNotices; }
    std::vector<PlayerRow> players() const override { return table; }
    std::string consoleText() const override { return console; }
    std::vector<std::string> availableMaps() const override { return maps; }

    int addListener(std::function<void(RunChange)> listener) override {
        listeners_[nextId_] = std::move(listener);
        return nextId_++;
    }
    void removeListener(int id) override { listeners_.erase(id); }
    void addConsoleSink(ConsoleSink* sink) override { sinks_.push_back(sink); }
    void removeConsoleSink(ConsoleSink* sink) override { std::erase(sinks_, sink); }

    // What the real run does on its threads, done by the test.
    void tell(RunChange change) {
        const auto copy = listeners_;
        for (const auto& [id, fn] : copy) fn(change);
    }
    void setPhase(RunPhase phase) {
        runStatus.phase = phase;
        tell(RunChange::phase);
    }
    void appendConsole(std::string_view text) {
        console.append(text);
        for (ConsoleSink* sink : sinks_) sink->consoleText(text, false);
    }
    void sent(std::string_view line, const CommandSource& source) {
        for (ConsoleSink* sink : sinks_) sink->lineSent(line, source);
    }
    std::size_t listenerCount() const { return listeners_.size(); }
    std::size_t sinkCount() const { return sinks_.size(); }

  private:
    CommandResult answer(const std::string& command) const {
        const auto it = answers.find(command);
        return it == answers.end() ? CommandResult::done() : it->second;
    }
    CommandResult record(std::string command, std::string argument, const CommandSource& source) {
        calls.push_back({command, std::move(argument), source, RunApi::LaunchMode::attended});
        return answer(command);
    }

    std::map<int, std::function<void(RunChange)>> listeners_;
    int nextId_ = 1;
    std::vector<ConsoleSink*> sinks_;
};

}  // namespace corvane::test
