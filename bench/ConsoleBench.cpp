// How fast the status answer is read out of a full console, and how fast output is taken
// into the console under its cap, each beside a reference over the same bytes: a memchr
// walk over the console's lines, and two memcpy passes over each chunk; the filter of
// control characters beside one memcpy; and what the run's console sinks add to a reader
// on the model's tap.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "LaunchInternals.h"
#include "QuietPlatform.h"
#include "app/LaunchController.h"
#include "common/Clock.h"
#include "common/ControlCharacters.h"
#include "console/ConsoleChannel.h"
#include "model/Controls.h"
#include "status/StatusParse.h"

namespace {

std::string consoleWithAnswer() {
    std::string text;
    while (text.size() < 16 * 1024 - 64 * 73 - 200)
        text += "Client Player connected from somewhere\n";
    text += "map: obj/mp_palermo_obj\n";
    text += "num score ping name            lastmsg address               qport rate\n";
    text += "--- ----- ---- --------------- ------- --------------------- ----- -----\n";
    for (int i = 0; i < 64; ++i) {
        char line[128];
        std::snprintf(line, sizeof line, "%3d %5d %4d %-15s %7d %21s %5d %5d\n", i, (i * 37) % 50,
                      40 + i, ("Player" + std::to_string(i)).c_str(), 0,
                      ("10.0.0." + std::to_string(i) + ":12203").c_str(), 1234, 25000);
        text += line;
    }
    return text + "\n";
}

void BM_ParseStatus(benchmark::State& state) {
    const std::string console = consoleWithAnswer();
    for (auto _ : state) {
        auto answer = corvane::parseStatus(console);
        benchmark::DoNotOptimize(answer);
    }
    state.SetLabel(std::to_string(console.size()) + " bytes");
}
BENCHMARK(BM_ParseStatus);

// The reference for the parse: every line of the same console found with memchr.
void BM_MemchrLines(benchmark::State& state) {
    const std::string console = consoleWithAnswer();
    for (auto _ : state) {
        const char* at = console.data();
        const char* const end = at + console.size();
        std::size_t lines = 0;
        while (const void* feed = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
            at = static_cast<const char*>(feed) + 1;
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetLabel(std::to_string(console.size()) + " bytes");
}
BENCHMARK(BM_MemchrLines);

// What the poll pays once an answer, beside the parse: the table's 64 PlayerRows, five
// strings each, made from the listing and freed again.
void BM_PlayerRowsFromListing(benchmark::State& state) {
    const std::string console = consoleWithAnswer();
    const corvane::StatusListing listing = *corvane::parseStatus(console)->players;
    for (auto _ : state) {
        std::vector<corvane::PlayerRow> rows = listing.playerRows();
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_PlayerRowsFromListing);

// A chunk of server output: lines of 99 characters, as a flooding server writes them.
std::string outputChunk(std::size_t size) {
    std::string chunk;
    while (chunk.size() < size) chunk += std::string(99, 'x') + "\n";
    chunk.resize(size);
    return chunk;
}

void BM_GotData(benchmark::State& state) {
    corvane::Controls controls;
    corvane::VirtualClock clock;
    corvane::ConsoleChannel console(controls, clock);
    const std::string chunk = outputChunk(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) console.gotData(chunk);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GotData)->Arg(4096)->Arg(16384)->Arg(65536);

// What a reader of the console does with the text: takes its length, nothing that costs.
struct CountingSink final : corvane::ConsoleSink {
    void consoleText(std::string_view text, bool) override { bytes += text.size(); }
    void lineSent(std::string_view, const corvane::CommandSource&) override {}
    std::size_t bytes = 0;
};

// The program's path: the console text through the run's one tap to its sinks, here one.
void BM_GotDataThroughTheRun(benchmark::State& state) {
    // Nothing to show and no main thread: the console's path posts nothing.
    corvane::bench::QuietPlatform platform{corvane::bench::QuietPlatform::Posted::dropped};
    // The model publishes to a main thread, as in the program; its flush is not this path.
    corvane::Controls controls{[](std::function<void()>) {}};
    corvane::VirtualClock clock;
    corvane::ServerSettings settings{controls};
    corvane::MainController main{controls, platform};
    corvane::ProcFsProcessTable processes;
    corvane::LaunchController launch{controls, platform, clock, settings, main, processes};
    CountingSink sink;
    launch.run().addConsoleSink(&sink);
    const std::string chunk = outputChunk(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) corvane::LaunchInternals::gotData(launch, chunk);
    launch.run().removeConsoleSink(&sink);
    benchmark::DoNotOptimize(sink.bytes);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GotDataThroughTheRun)->Arg(4096)->Arg(16384)->Arg(65536);

// Its reference: the same console with one reader on the model's tap, as readers took the
// text before the run had sinks.
void BM_GotDataTapped(benchmark::State& state) {
    corvane::Controls controls{[](std::function<void()>) {}};
    corvane::VirtualClock clock;
    corvane::ConsoleChannel console(controls, clock);
    CountingSink sink;
    controls.setTextTap(corvane::outlet::theText, [&sink](std::string_view text, bool replaced) {
        sink.consoleText(text, replaced);
    });
    const std::string chunk = outputChunk(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) console.gotData(chunk);
    benchmark::DoNotOptimize(sink.bytes);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GotDataTapped)->Arg(4096)->Arg(16384)->Arg(65536);

// Page-aligned storage for the reference copies. memcpy's string instructions stall on
// some processors when the target lies up to 32 bytes past the source modulo a page, as
// neighbouring heap blocks can; aligned buffers give the reference its full speed.
struct PageBuffer {
    explicit PageBuffer(std::size_t size)
        : data(static_cast<char*>(std::aligned_alloc(4096, (size + 4095) / 4096 * 4096))) {}
    ~PageBuffer() { std::free(data); }
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;
    char* data;
};

// The reference for the console: the same chunk copied twice, into two buffers.
void BM_TwoMemcpy(benchmark::State& state) {
    const std::string text = outputChunk(static_cast<std::size_t>(state.range(0)));
    PageBuffer chunk(text.size()), first(text.size()), second(text.size());
    std::memcpy(chunk.data, text.data(), text.size());
    for (auto _ : state) {
        std::memcpy(first.data, chunk.data, text.size());
        std::memcpy(second.data, chunk.data, text.size());
        benchmark::DoNotOptimize(first.data);
        benchmark::DoNotOptimize(second.data);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TwoMemcpy)->Arg(4096)->Arg(16384)->Arg(65536);

// The filter every chunk of output passes, on its own: one pass from buffer to buffer.
void BM_ConsoleTextInto(benchmark::State& state) {
    const std::string text = outputChunk(static_cast<std::size_t>(state.range(0)));
    PageBuffer chunk(text.size()), out(text.size());
    std::memcpy(chunk.data, text.data(), text.size());
    for (auto _ : state) {
        corvane::consoleTextInto(chunk.data, text.size(), out.data);
        benchmark::DoNotOptimize(out.data);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ConsoleTextInto)->Arg(4096)->Arg(16384)->Arg(65536);

// Its reference: one memcpy of the same chunk.
void BM_OneMemcpy(benchmark::State& state) {
    const std::string text = outputChunk(static_cast<std::size_t>(state.range(0)));
    PageBuffer chunk(text.size()), out(text.size());
    std::memcpy(chunk.data, text.data(), text.size());
    for (auto _ : state) {
        std::memcpy(out.data, chunk.data, text.size());
        benchmark::DoNotOptimize(out.data);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OneMemcpy)->Arg(4096)->Arg(16384)->Arg(65536);

}  // namespace
