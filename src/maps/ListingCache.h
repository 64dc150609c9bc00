// The archive listings kept between discoveries, in a file of the cache folder: for each
// archive, by its path, the file's identity when it was listed and the entries of its
// listing that can name a map. Read and written on the discovery's thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane {

// What tells that an archive is still the one listed: a replaced, rewritten or touched
// file differs in one of them.
struct ArchiveStamp {
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;  // modification time, nanoseconds since the epoch
    bool operator==(const ArchiveStamp&) const = default;
};

// The stamp of the file at path (a link followed); nothing when it is no regular file.
std::optional<ArchiveStamp> archiveStamp(const std::string& path);

struct CachedListing {
    ArchiveStamp stamp;
    std::vector<std::string> entries;  // the listing's lines that end in ".bsp"
};

using ListingCache = std::unordered_map<std::string, CachedListing>;

// The lines of a listing that may name a map (ending in ".bsp", any letter case), in
// order; every other line is one that discovery skips.
std::vector<std::string> mapEntryLines(std::string_view listing);

// Bounds: a listing with more map entries than this is not kept, and the file never
// grows past the size (the records that do not fit are left out); a bigger file is not
// read.
inline constexpr std::size_t maximumCachedEntries = 4096;
inline constexpr std::size_t maximumCacheFileBytes = 4 * 1024 * 1024;

// The cache file's text for the records in order, as many as fit the size bound.
std::string encodeListingCache(const std::vector<std::pair<std::string, CachedListing>>& records);
// Nothing when the text is not such a file, whole and unchanged.
std::optional<ListingCache> decodeListingCache(std::string_view text);

// The file's records; none when it is missing, too big or damaged.
ListingCache readListingCache(const std::string& path);
// Writes the file atomically, making its folder when needed; false when it could not.
bool writeListingCache(const std::string& path,
                       const std::vector<std::pair<std::string, CachedListing>>& records);

// $XDG_CACHE_HOME/corvane/map-archives (or under ~/.cache).
std::string defaultListingCacheFile();

}  // namespace corvane
