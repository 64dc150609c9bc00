/*
 * Turns archive listings into a counted, checksummed text and back. Encoding writes a header, one
 * record per archive and a last line with the record count and a sum of all the text before it.
 * Decoding walks the same layout with a cursor and gives up at the first mismatch, so the writer
 * and the reader have to change together. Reading from disk turns a failure into an empty cache,
 * and the stamps let a caller tell whether a record still fits its archive.
 */
#include "maps/ListingCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "common/AtomicFile.h"
#include "common/Text.h"
#include "common/UniqueFd.h"
#include "common/XdgFolders.h"

namespace corvane {

namespace {

// The number is part of what decoding compares, so a changed record layout needs a changed header:
// files of the former layout then decode to nothing.
constexpr std::string_view header = "corvane map archive listings 1\n";

// FNV-1a: a damaged byte anywhere in the file changes it.
std::uint64_t checksum(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// One entry gives "archive 7 100 5 1 13\n/g/main/a.pk3\nmaps/x.bsp\n": inode, size, time, entry
// count, path bytes, then the path and entries. The path is read back by its length and may hold a
// newline; an entry ends at its newline and must not.
std::string recordText(const std::string& path, const CachedListing& listing) {
    std::string text = "archive " + std::to_string(listing.stamp.inode) + " " +
                       std::to_string(listing.stamp.size) + " " +
                       std::to_string(listing.stamp.modifiedNs) + " " +
                       std::to_string(listing.entries.size()) + " " + std::to_string(path.size()) +
                       "\n" + path + "\n";
    for (const std::string& entry : listing.entries) text += entry + "\n";
    return text;
}

// Reads the file's text through a cursor; every step fails on anything unexpected.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool literal(std::string_view word) {
        if (!text_.starts_with(word)) return false;
        text_.remove_prefix(word.size());
        return true;
    }
    // from_chars skips no blanks and reports a value too big for the type, so both fail here. The
    // character after the digits must follow at once and is consumed too.
    template <typename Number>
    bool number(Number& value, char after) {
        const auto [end, error] = std::from_chars(text_.data(), text_.data() + text_.size(), value);
        if (error != std::errc{} || end == text_.data()) return false;
        text_.remove_prefix(static_cast<std::size_t>(end - text_.data()));
        return literal(std::string_view(&after, 1));
    }
    bool bytes(std::size_t count, std::string& out) {
        if (text_.size() < count + 1 || text_[count] != '\n') return false;
        out.assign(text_.substr(0, count));
        text_.remove_prefix(count + 1);
        return true;
    }
    // Text without a closing newline is no line, which catches a file cut off in the middle of
    // one.
    bool line(std::string& out) {
        const std::size_t end = text_.find('\n');
        if (end == std::string_view::npos) return false;
        out.assign(text_.substr(0, end));
        text_.remove_prefix(end + 1);
        return true;
    }
    std::string_view rest() const { return text_; }

  private:
    std::string_view text_;
};

}  // namespace

std::optional<ArchiveStamp> archiveStamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    return ArchiveStamp{
        static_cast<std::uint64_t>(st.st_ino), static_cast<std::int64_t>(st.st_size),
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::vector<std::string> mapEntryLines(std::string_view listing) {
    std::vector<std::string> lines;
    for (std::string& line : splitKeepingEmpty(listing, "\n")) {
        const std::string lower = toLowerAscii(line);
        // Only the copy is lowered; the kept line has its own letter case, as "maps/X.BSP".
        if (lower.size() >= 4 && lower.ends_with(".bsp")) lines.push_back(std::move(line));
    }
    return lines;
}

std::string encodeListingCache(const std::vector<std::pair<std::string, CachedListing>>& records) {
    std::string text(header);
    std::size_t count = 0;
    for (const auto& [path, listing] : records) {
        // A listing too long is passed over alone, while the first record that does not fit ends
        // the loop. Callers therefore put the records that matter most first.
        if (listing.entries.size() > maximumCachedEntries) continue;
        std::string record = recordText(path, listing);
        // Room for the last line, whatever its numbers.
        if (text.size() + record.size() + 64 > maximumCacheFileBytes) break;
        text += record;
        ++count;
    }
    // Sixteen hex digits, zero-padded, and the closing null. The sum covers the header and the
    // records, not the line it stands in.
    char sum[17];
    std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(checksum(text)));
    text += "end " + std::to_string(count) + " " + sum + "\n";
    return text;
}

std::optional<ListingCache> decodeListingCache(std::string_view text) {
    // The last match is wanted, as a path or an entry may hold "end " itself.
    const std::size_t endLine = text.rfind("end ");
    if (endLine == std::string_view::npos) return std::nullopt;
    Reader reader(text);
    if (!reader.literal(header)) return std::nullopt;
    ListingCache cache;
    std::size_t count = 0;
    // Records go on while more is left than the last line: with 100 bytes of text and that line at
    // 70, until 30 remain.
    while (reader.rest().size() > text.size() - endLine) {
        ArchiveStamp stamp;
        std::size_t entries = 0;
        std::size_t pathBytes = 0;
        std::string path;
        if (!reader.literal("archive ") || !reader.number(stamp.inode, ' ') ||
            !reader.number(stamp.size, ' ') || !reader.number(stamp.modifiedNs, ' ') ||
            !reader.number(entries, ' ') || !reader.number(pathBytes, '\n') ||
            entries > maximumCachedEntries || !reader.bytes(pathBytes, path)) {
            return std::nullopt;
        }
        CachedListing listing{stamp, {}};
        for (std::size_t i = 0; i < entries; ++i) {
            std::string entry;
            if (!reader.line(entry)) return std::nullopt;
            listing.entries.push_back(std::move(entry));
        }
        // Should a path come twice, the later record wins; the count still rises for both, since
        // the last line counts records, not distinct paths.
        cache[path] = std::move(listing);
        ++count;
    }
    // A record that ran on into the last line leaves fewer bytes than that line has.
    if (reader.rest().size() != text.size() - endLine) return std::nullopt;
    std::size_t written = 0;
    std::string sum;
    if (!reader.literal("end ") || !reader.number(written, ' ') || !reader.line(sum) ||
        !reader.rest().empty() || written != count) {
        return std::nullopt;
    }
    char expected[17];
    std::snprintf(expected, sizeof expected, "%016llx",
                  static_cast<unsigned long long>(checksum(text.substr(0, endLine))));
    if (sum != expected) return std::nullopt;
    return cache;
}

ListingCache readListingCache(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return {};
    struct stat st {};
    // The open descriptor is asked, not the path, so the file checked is the one read.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::size_t>(st.st_size) > maximumCacheFileBytes) {
        return {};
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
            // The file may have grown since its size was taken, so the bound is held while reading
            // too.
            if (text.size() > maximumCacheFileBytes) return {};
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            // A read interrupted by a signal is tried again; another error gives up what was read
            // so far.
            return {};
        }
    }
    return decodeListingCache(text).value_or(ListingCache{});
}

bool writeListingCache(const std::string& path,
                       const std::vector<std::pair<std::string, CachedListing>>& records) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        // Each missing folder on the way, private to the user as the cache home should be.
        for (std::size_t at = path.find('/', 1); at != std::string::npos && at <= slash;
             at = path.find('/', at + 1)) {
            // For "/home/u/.cache/corvane/map-archives" this makes "/home", "/home/u" and so on
            // down to "/home/u/.cache/corvane"; a folder already there is no failure.
            const std::string folder = path.substr(0, at);
            if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    return writeFileAtomically(path, encodeListingCache(records), 0600).ok;
}

std::string defaultListingCacheFile() {
    return corvaneCacheFolder() + "/map-archives";
}

}  // namespace corvane
