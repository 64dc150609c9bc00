// How fast the status answer is read out of a full console, and how fast output is taken
// into the console under its cap, each beside a reference over the same bytes: a memchr
// walk over the console's lines, and two memcpy passes over each chunk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/Clock.h"
#include "model/Controls.h"
#include "server/ConsoleChannel.h"
#include "server/StatusParse.h"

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

// What the answer itself costs, whatever reads it: the same 64 rows of five columns built
// from columns already cut, and freed again.
void BM_BuildRows(benchmark::State& state) {
    std::vector<corvane::PlayerRow> cut;
    for (int i = 0; i < 64; ++i) {
        cut.push_back(corvane::playerRowFromLine(std::string(72, 'x')));
        cut.back().address = "10.0.0." + std::to_string(i);
    }
    for (auto _ : state) {
        std::vector<corvane::PlayerRow> rows(cut.size());
        for (std::size_t i = 0; i < cut.size(); ++i) {
            for (const auto column : corvane::playerTableColumns) rows[i][column] = cut[i][column];
        }
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_BuildRows);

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

}  // namespace
