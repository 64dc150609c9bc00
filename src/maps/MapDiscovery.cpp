#include "maps/MapDiscovery.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "common/Text.h"
#include "maps/ListedMaps.h"

namespace corvane {

namespace {

constexpr std::string_view mapFolders = "/main,/mainta";

// The custom archives of a map folder, by name; a missing or unreadable folder has none.
std::vector<std::string> customArchives(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return names;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        std::string name = it->path().filename().string();
        if (isCustomMapArchive(name)) names.push_back(std::move(name));
    }
    // Directory order is whatever the file system gives; sorted, discovery lists the same
    // maps in the same order every time.
    std::sort(names.begin(), names.end());
    return names;
}

// An archive of the discovery, and what is known of its entries.
struct Archive {
    std::string folder;
    std::string name;
    std::string path;
    std::string tool;
    std::optional<ArchiveStamp> stamp;  // nothing: no regular file, nothing to list
    std::optional<std::vector<std::string>> entries;
    bool listedNow = false;
    bool keep = false;  // the listing is whole: the tool ended well
};

// Whether path names an entry of one of the folders (not of a folder below).
bool inFolders(const std::string& path, const std::vector<std::string>& folders) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    return std::find(folders.begin(), folders.end(), path.substr(0, slash)) != folders.end();
}

// Writes the cache with the records of the paths given first: they are those a bound must
// not leave out.
void writeCacheFile(const std::string& file, const ListingCache& cache,
                    const std::vector<std::string>& first) {
    std::vector<std::pair<std::string, CachedListing>> records;
    std::unordered_set<std::string> written;
    for (const std::string& path : first) {
        const auto it = cache.find(path);
        if (it == cache.end() || !written.insert(path).second) continue;
        records.emplace_back(path, it->second);
    }
    std::vector<std::string> others;
    for (const auto& [path, listing] : cache) {
        if (!written.contains(path)) others.push_back(path);
    }
    std::sort(others.begin(), others.end());
    for (const std::string& path : others) records.emplace_back(path, cache.at(path));
    writeListingCache(file, records);
}

}  // namespace

MapDiscovery::MapDiscovery(Platform& platform, MapDiscoveryOptions options)
    : platform_(platform), options_(std::move(options)) {}

MapDiscovery::~MapDiscovery() {
    shared_->alive = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        shared_->pending.reset();
        ++shared_->generation;
    }
    shared_->wake.notify_all();
    if (thread_.joinable()) thread_.join();
}

void MapDiscovery::start(std::string gameFolder, int tag, std::function<void(FoundMaps)> done) {
    {
        std::lock_guard lock(shared_->mutex);
        const std::uint64_t generation = ++shared_->generation;
        shared_->pending = Request{generation, std::move(gameFolder), tag, std::move(done)};
    }
    shared_->wake.notify_all();
    if (!thread_.joinable()) thread_ = std::thread([this] { work(); });
}

void MapDiscovery::cancel() {
    std::lock_guard lock(shared_->mutex);
    shared_->pending.reset();
    ++shared_->generation;
}

void MapDiscovery::work() {
    for (;;) {
        Request request;
        {
            std::unique_lock lock(shared_->mutex);
            shared_->wake.wait(lock, [&] { return shared_->stopping || shared_->pending; });
            if (shared_->stopping) return;
            request = std::move(*shared_->pending);
            shared_->pending.reset();
        }
        std::optional<FoundMaps> found = discover(request);
        if (!found) continue;
        platform_.postToMain([shared = shared_, generation = request.generation,
                              done = std::move(request.done), found = std::move(*found)]() mutable {
            // A newer request, a cancel or the discovery's end came first: not for now.
            if (!shared->alive || shared->generation.load() != generation) return;
            done(std::move(found));
        });
    }
}

std::optional<FoundMaps> MapDiscovery::discover(const Request& request) {
    const auto overtaken = [this, &request] {
        return shared_->generation.load() != request.generation;
    };
    if (!cacheRead_) {
        if (!options_.cacheFile.empty()) cache_ = readListingCache(options_.cacheFile);
        cacheRead_ = true;
    }

    FoundMaps found;
    std::vector<std::string> folders;
    std::vector<Archive> archives;
    for (const std::string& mapFolder : splitKeepingEmpty(mapFolders, ",")) {
        // Chosen anew for each folder, as the log line says it.
        const std::optional<std::string> tool = chooseListingTool(
            options_.tools, [&found](std::string line) { found.logLines.push_back(line); });
        const std::string folder = request.gameFolder + mapFolder;
        folders.push_back(folder);
        if (!tool) continue;
        for (std::string& name : customArchives(folder)) {
            Archive archive{folder, name, folder + "/" + name, *tool, {}, {}, false, false};
            archive.stamp = archiveStamp(archive.path);
            if (!archive.stamp) {
                // A folder or a pipe named like an archive lists nothing (or never ends).
                archive.entries.emplace();
            } else if (const auto cached = cache_.find(archive.path);
                       cached != cache_.end() && cached->second.stamp == *archive.stamp) {
                archive.entries = cached->second.entries;
            }
            archives.push_back(std::move(archive));
        }
    }

    // The archives not known yet, listed a few at a time.
    std::vector<Archive*> unknown;
    for (Archive& archive : archives) {
        if (!archive.entries) unknown.push_back(&archive);
    }
    std::atomic<std::size_t> next{0};
    const auto listSome = [&] {
        for (;;) {
            if (overtaken()) return;
            const std::size_t i = next++;
            if (i >= unknown.size()) return;
            Archive& archive = *unknown[i];
            const std::optional<ArchiveListing> listing =
                options_.lister(archive.tool, archive.folder, archive.name);
            archive.entries = listing ? mapEntryLines(listing->output) : std::vector<std::string>{};
            archive.listedNow = true;
            archive.keep = listing && listing->complete;
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t wanted = std::min<std::size_t>(
        unknown.size(), static_cast<std::size_t>(std::max(1, options_.parallelListings)));
    for (std::size_t i = 1; i < wanted; ++i) {
        try {
            helpers.emplace_back(listSome);
        } catch (const std::system_error&) {
            break;  // fewer at a time, then
        }
    }
    listSome();
    for (std::thread& helper : helpers) helper.join();

    // What was learnt stays, even for a request that was overtaken: its successor needs it.
    std::unordered_set<std::string> seen;
    for (const Archive& archive : archives) {
        seen.insert(archive.path);
        if (archive.stamp && !archive.listedNow) continue;  // known, or overtaken before it
        if (archive.stamp && archive.keep && archive.entries->size() <= maximumCachedEntries) {
            cache_[archive.path] = CachedListing{*archive.stamp, *archive.entries};
            cacheDirty_ = true;
        } else if (cache_.erase(archive.path) > 0) {
            cacheDirty_ = true;
        }
    }
    if (overtaken()) return std::nullopt;
    // Archives gone from the folders just read are forgotten.
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (inFolders(it->first, folders) && !seen.contains(it->first)) {
            it = cache_.erase(it);
            cacheDirty_ = true;
        } else {
            ++it;
        }
    }
    if (cacheDirty_ && !options_.cacheFile.empty()) {
        cacheDirty_ = false;
        std::vector<std::string> paths;
        for (const Archive& archive : archives) paths.push_back(archive.path);
        // A cache that cannot be written is only slower next time.
        writeCacheFile(options_.cacheFile, cache_, paths);
    }

    for (const Archive& archive : archives) {
        if (!archive.entries || archive.entries->empty()) continue;
        for (std::string& map : listedMaps(join(*archive.entries, "\n"), request.tag)) {
            found.maps.push_back(std::move(map));
        }
    }
    return found;
}

}  // namespace corvane
