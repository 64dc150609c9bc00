// How fast the status answer is read out of a full console, and how fast output is taken
// into the console under its cap.
#include <benchmark/benchmark.h>

#include <cstdio>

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

void BM_GotData(benchmark::State& state) {
    corvane::Controls controls;
    corvane::VirtualClock clock;
    corvane::ConsoleChannel console(controls, clock);
    const std::string chunk(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state) console.gotData(chunk);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GotData)->Arg(4096)->Arg(16384)->Arg(65536);

}  // namespace
