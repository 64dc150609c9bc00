// A 500 MB flood of server output in 16 KiB chunks, with and without the console log,
// in the same run. The references hand the same chunks to a memcpy sink, and to the
// console channel as a run does; the log variants add the log's append to each and
// count until the log's thread has finished (the destructor's final flush included).
// The run-log variants go the way a run's console goes: the console channel, then the
// RunLog as the run's console sink, over a run that has left idle.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FakeRun.h"
#include "app/RunLog.h"
#include "common/Clock.h"
#include "console/ConsoleChannel.h"
#include "console/ConsoleLog.h"
#include "console/WallClock.h"
#include "model/Controls.h"

namespace {

constexpr std::size_t chunkBytes = 16 * 1024;
constexpr std::size_t floodBytes = 500'000'000;
constexpr std::size_t chunks = floodBytes / chunkBytes;

// 1 MiB of lines a busy server prints, of mixed lengths; chunks are cut from it at
// every 16 KiB, so lines cross chunk ends.
const std::string& pattern() {
    static const std::string text = [] {
        std::string t;
        for (int i = 0; t.size() < 1024 * 1024 + chunkBytes; ++i) {
            char line[160];
            switch (i % 4) {
                case 0:
                    std::snprintf(line, sizeof line,
                                  "Client Player%d connected from 10.0.%d.%d:12203\n", i, i % 256,
                                  (i * 7) % 256);
                    break;
                case 1:
                    std::snprintf(line, sizeof line, "Player%d: say gg wp %d\n", i, i);
                    break;
                case 2:
                    std::snprintf(line, sizeof line, "%3d %5d %4d %-15s %7d %21s %5d %5d\n", i % 64,
                                  i % 50, 40, "SomePlayer", 0, "10.0.0.1:12203", 1234, 25000);
                    break;
                default:
                    std::snprintf(line, sizeof line,
                                  "Broadcast: Player%d was killed by Player%d with a Kar98\n", i,
                                  i + 1);
            }
            t += line;
        }
        return t;
    }();
    return text;
}

std::string_view chunkAt(std::size_t i) {
    const std::size_t window = 1024 * 1024 / chunkBytes;
    return std::string_view(pattern()).substr((i % window) * chunkBytes, chunkBytes);
}

class LogFolder {
  public:
    LogFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string p = std::string(base && *base ? base : "/tmp") + "/corvane-logbench-XXXXXX";
        std::vector<char> name(p.begin(), p.end());
        name.push_back('\0');
        if (::mkdtemp(name.data())) path_ = name.data();
    }
    ~LogFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

corvane::ConsoleLogSettings settingsIn(const std::string& folder) {
    corvane::ConsoleLogSettings s;  // the defaults: 10 MiB files, 200 MB, an 8 MiB queue
    s.folder = folder;
    s.stem = "Flood";
    return s;
}

void finish(benchmark::State& state, std::uint64_t dropped) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunks * chunkBytes));
    state.counters["dropped_MB"] =
        benchmark::Counter(static_cast<double>(dropped) / 1e6, benchmark::Counter::kAvgIterations);
}

void BM_FloodMemcpySink(benchmark::State& state) {
    std::vector<char> sink(chunkBytes);
    for (auto _ : state) {
        for (std::size_t i = 0; i < chunks; ++i) {
            const auto chunk = chunkAt(i);
            std::memcpy(sink.data(), chunk.data(), chunk.size());
            benchmark::ClobberMemory();
        }
    }
    finish(state, 0);
}
BENCHMARK(BM_FloodMemcpySink)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Each chunk to the memcpy sink and the log. allWritten: the producer lets the writer
// catch up every 4 MiB (half the queue), so every byte reaches the disk; otherwise the
// writer cannot keep up and the queue drops (counted).
void floodMemcpySinkAndLog(benchmark::State& state, bool allWritten) {
    LogFolder folder;
    corvane::RealClock clock;
    corvane::SystemWallClock wall;
    std::vector<char> sink(chunkBytes);
    std::uint64_t dropped = 0;
    for (auto _ : state) {
        auto log = std::make_unique<corvane::ConsoleLog>(settingsIn(folder.path()), clock, wall);
        for (std::size_t i = 0; i < chunks; ++i) {
            const auto chunk = chunkAt(i);
            std::memcpy(sink.data(), chunk.data(), chunk.size());
            benchmark::ClobberMemory();
            log->appendOutput(chunk);
            if (allWritten && i % 256 == 255) log->waitUntilWritten(std::chrono::seconds(10));
        }
        dropped += log->stats().droppedBytes;
        log.reset();
    }
    finish(state, dropped);
}

// As fast as memory allows.
void BM_FloodMemcpySinkAndLog(benchmark::State& state) {
    floodMemcpySinkAndLog(state, false);
}
BENCHMARK(BM_FloodMemcpySinkAndLog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The time to write the whole flood.
void BM_FloodMemcpySinkAndLogAllWritten(benchmark::State& state) {
    floodMemcpySinkAndLog(state, true);
}
BENCHMARK(BM_FloodMemcpySinkAndLogAllWritten)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The run's own work on each chunk: the console channel taking it into the console.
void BM_FloodConsole(benchmark::State& state) {
    corvane::Controls controls;
    corvane::VirtualClock clock;
    corvane::ConsoleChannel console(controls, clock);
    for (auto _ : state) {
        for (std::size_t i = 0; i < chunks; ++i) console.gotData(chunkAt(i));
    }
    finish(state, 0);
}
BENCHMARK(BM_FloodConsole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FloodConsoleAndLog(benchmark::State& state) {
    LogFolder folder;
    corvane::Controls controls;
    corvane::VirtualClock consoleClock;
    corvane::ConsoleChannel console(controls, consoleClock);
    corvane::RealClock clock;
    corvane::SystemWallClock wall;
    std::uint64_t dropped = 0;
    for (auto _ : state) {
        auto log = std::make_unique<corvane::ConsoleLog>(settingsIn(folder.path()), clock, wall);
        for (std::size_t i = 0; i < chunks; ++i) {
            const auto chunk = chunkAt(i);
            console.gotData(chunk);
            log->appendOutput(chunk);
        }
        dropped += log->stats().droppedBytes;
        log.reset();
    }
    finish(state, dropped);
}
BENCHMARK(BM_FloodConsoleAndLog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The console channel and the run's log as a run feeds them; the log's folder is the
// benchmark's own, its limits the defaults.
struct LoggedRun {
    explicit LoggedRun(const std::string& folder)
        : log(run,
              {[folder] {
                   auto s = settingsIn(folder);
                   s.limits.megabytes = 1000;  // the whole flood stays on disk
                   return s;
               },
               [this] { return run.runStatus.phase; }},
              clock, wall, {}) {
        run.setPhase(corvane::RunPhase::running);
    }
    corvane::Controls controls;
    corvane::VirtualClock consoleClock;
    corvane::ConsoleChannel console{controls, consoleClock};
    corvane::test::FakeRun run;
    corvane::RealClock clock;
    corvane::SystemWallClock wall;
    corvane::RunLog log;
};

// Each chunk into the console and through the run's log, as the run tells its sinks.
// allWritten: the run's thread waits for the writer whenever 4 MiB (half its queue) is
// waiting, so nothing is dropped and the time is the writer's, the final flush included;
// otherwise the time ends with the last append, and the writer's flush is not counted.
void floodConsoleAndRunLog(benchmark::State& state, bool allWritten) {
    LogFolder folder;
    std::uint64_t dropped = 0;
    for (auto _ : state) {
        auto run = std::make_unique<LoggedRun>(folder.path());
        for (std::size_t i = 0; i < chunks; ++i) {
            const auto chunk = chunkAt(i);
            run->console.gotData(chunk);
            run->log.consoleText(chunk, false);
            if (allWritten && i % 256 == 255)
                run->log.current()->waitUntilWritten(std::chrono::seconds(10));
        }
        if (!allWritten) state.PauseTiming();
        dropped += run->log.current()->stats().droppedBytes;
        run.reset();
        if (allWritten) state.PauseTiming();
        std::filesystem::remove_all(folder.path() + "/Flood");
        state.ResumeTiming();
    }
    finish(state, dropped);
}

// What the run's thread spends. The writer cannot keep up with memory speed, so its queue
// drops (counted).
void BM_FloodConsoleAndRunLogAppend(benchmark::State& state) {
    floodConsoleAndRunLog(state, false);
}
BENCHMARK(BM_FloodConsoleAndRunLogAppend)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The whole flood stamped and on disk.
void BM_FloodConsoleAndRunLogAllWritten(benchmark::State& state) {
    floodConsoleAndRunLog(state, true);
}
BENCHMARK(BM_FloodConsoleAndRunLogAllWritten)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
