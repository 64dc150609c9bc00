// Discovery over 200 custom archives of 20 maps each, against the bare cost of listing
// them: spawning "unzip -Z -1" on the same 200 archives one after the other. Discovery
// lists a few at a time; from the cache file of an earlier start it lists none.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "QuietPlatform.h"
#include "maps/MapDiscovery.h"

// Both benchmarks work on one temporary game folder, built on first use and shared until the
// program exits. One archive is zipped from stub map files and copied under 200 names, so the
// archives differ only by file name. The discovery benchmark points a maps editor at the folder
// through the controls and checks the row count each round. The reference lists the same archives
// through the helper that also ran zip.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int archiveCount = 200;
constexpr int entriesPerArchive = 20;

// Runs a program to its end with its output read and dropped; answers the bytes read.
std::size_t runToEnd(std::vector<std::string> args, const std::string& folder = {}) {
    // The pointers refer into args, taken by value so that the strings are writable and outlive
    // the spawn.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int ends[2];
    // Close-on-exec keeps the child from inheriting the pipe's own descriptors; the copy dup2
    // makes on standard output stays open.
    if (pipe2(ends, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go before reading: while it is open, read would never report end
    // of file and the loop would hang.
    close(ends[1]);
    std::size_t total = 0;
    char buffer[8192];
    for (;;) {
        const ssize_t got = read(ends[0], buffer, sizeof buffer);
        if (got > 0) {
            total += static_cast<std::size_t>(got);
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(ends[0]);
    int status = 0;
    // Reaps the child so that repeated rounds leave no zombies; the exit status is not examined.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return total;
}

// A game folder with the archives, made once and removed when the program ends.
struct GameFolder {
    GameFolder() {
        // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
        // afterwards.
        std::string pattern = (fs::temp_directory_path() / "corvane-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
        const fs::path staging = root / "staging";
        std::vector<std::string> zipArgs{"/usr/bin/zip", "-q", (root / "one.pk3").string()};
        for (int i = 0; i < entriesPerArchive; ++i) {
            const std::string entry = "maps/dm/bench_" + std::to_string(i) + ".bsp";
            fs::create_directories((staging / entry).parent_path());
            std::ofstream(staging / entry) << "map";
            zipArgs.push_back(entry);
        }
        // zip runs inside staging because the entries are relative: they are stored as
        // maps/dm/bench_0.bsp and so on.
        runToEnd(zipArgs, staging.string());
        fs::create_directories(root / "main");
        for (int i = 0; i < archiveCount; ++i) {
            const fs::path archive = root / "main" / ("custom" + std::to_string(i) + ".pk3");
            fs::copy_file(root / "one.pk3", archive);
            archives.push_back(archive.string());
        }
    }
    ~GameFolder() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root;
    std::vector<std::string> archives;
};

GameFolder& gameFolder() {
    static GameFolder folder;
    return folder;
}

// One whole discovery by a discovery made for it (a start of the program): the maps found.
std::size_t discoverOnce(corvane::bench::QuietPlatform& platform, const std::string& cacheFile) {
    corvane::MapDiscoveryOptions options;
    options.tools = {"/usr/bin/unzip", ""};
    options.cacheFile = cacheFile;
    corvane::MapDiscovery discovery(platform, options);
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<std::size_t> found;
    // The quiet platform runs the result at once on the discovery's thread.
    discovery.start(gameFolder().root.string(), 1, [&](corvane::FoundMaps maps) {
        std::lock_guard lock(mutex);
        found = maps.maps.size();
        ended.notify_all();
    });
    std::unique_lock lock(mutex);
    ended.wait(lock, [&] { return found.has_value(); });
    return *found;
}

void BM_Discovery(benchmark::State& state) {
    corvane::bench::QuietPlatform platform;
    for (auto _ : state) {
        if (discoverOnce(platform, "") != archiveCount * entriesPerArchive) {
            state.SkipWithError("discovery missed maps");
            break;
        }
    }
}
BENCHMARK(BM_Discovery)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_DiscoveryFromCache(benchmark::State& state) {
    corvane::bench::QuietPlatform platform;
    const std::string cacheFile = (gameFolder().root / "cache" / "map-archives").string();
    discoverOnce(platform, cacheFile);
    for (auto _ : state) {
        if (discoverOnce(platform, cacheFile) != archiveCount * entriesPerArchive) {
            state.SkipWithError("discovery missed maps");
            break;
        }
    }
}
BENCHMARK(BM_DiscoveryFromCache)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_SpawnUnzip(benchmark::State& state) {
    const std::vector<std::string>& archives = gameFolder().archives;
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const std::string& archive : archives) {
            bytes += runToEnd({"/usr/bin/unzip", "-Z", "-1", archive});
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_SpawnUnzip)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace
