// Map discovery off the main thread: the custom archives of main and mainta listed a few
// at a time on a thread of the discovery's own, each listing kept in the cache file while
// its archive stays the same. Made, started and destroyed on the main thread; the result
// comes to the main thread through the Platform's postToMain.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/Platform.h"
#include "maps/ArchiveLister.h"
#include "maps/ListingCache.h"
#include "maps/ListingTool.h"

namespace corvane {

// Lists one archive (the tool, the archive's folder, its name). Called on the discovery's
// threads, several at once.
using ArchiveListerFn = std::function<std::optional<ArchiveListing>(
    const std::string& tool, const std::string& folder, const std::string& archive)>;

struct MapDiscoveryOptions {
    ListingToolPaths tools{"/usr/bin/unzip", ownUnzipCopy()};
    ArchiveListerFn lister = listArchive;
    std::string cacheFile = defaultListingCacheFile();  // empty: nothing kept on disk
    int parallelListings = 4;
};

// What a discovery found after the built-in maps, in discovery order, and the lines it
// has for the system log.
struct FoundMaps {
    std::vector<std::string> maps;
    std::vector<std::string> logLines;
};

class MapDiscovery {
  public:
    MapDiscovery(Platform& platform, MapDiscoveryOptions options);
    MapDiscovery(const MapDiscovery&) = delete;
    MapDiscovery& operator=(const MapDiscovery&) = delete;
    // Cancels what runs and waits for the listings under way (each ends with its archive).
    ~MapDiscovery();

    // Discovers the maps of a game-type tag in the game folder; done then runs on the main
    // thread with them. A discovery still under way is cancelled: its done never runs.
    void start(std::string gameFolder, int tag, std::function<void(FoundMaps)> done);
    // No done runs for the discovery under way.
    void cancel();

  private:
    struct Request {
        std::uint64_t generation = 0;
        std::string gameFolder;
        int tag = 0;
        std::function<void(FoundMaps)> done;
    };
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::optional<Request> pending;
        bool stopping = false;
        // The newest request; a discovery of an older one stops at its next archive.
        std::atomic<std::uint64_t> generation{0};
        bool alive = true;  // main thread only: cleared by the destructor
    };

    void work();
    // On the discovery's thread; nothing when the request was overtaken.
    std::optional<FoundMaps> discover(const Request& request);

    Platform& platform_;
    const MapDiscoveryOptions options_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    // The discovery's thread only.
    bool cacheRead_ = false;
    ListingCache cache_;
    bool cacheDirty_ = false;  // cache_ holds what the file does not
    std::thread thread_;
};

}  // namespace corvane
