/*
 * Keeps preferences as strings in a map, either in memory alone or loaded once from a property
 * list. Reads are answered from the map under mutex_. A set on the file-backed store changes the
 * map, then writes a numbered copy under fileMutex_, and the numbers stop an older copy from
 * replacing a newer one.
 */
#include "common/PreferenceStore.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

#include "common/AtomicFile.h"
#include "common/Plist.h"
#include "common/XdgFolders.h"

namespace corvane {

std::optional<std::string> MemoryPreferenceStore::get(std::string_view key) const {
    MutexLock lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void MemoryPreferenceStore::set(std::string_view key, std::string value) {
    MutexLock lock(mutex_);
    values_.insert_or_assign(std::string(key), std::move(value));
}

PlistPreferenceStore::PlistPreferenceStore(std::string path) : path_(std::move(path)) {
    if (auto data = readWholeFile(path_, maxPlistBytes)) {
        if (auto dict = parsePlistDictionary(*data)) {
            for (auto& [key, value] : plistStringEntries(dict->get())) values_[key] = value;
        }
    }
}

std::optional<std::string> PlistPreferenceStore::get(std::string_view key) const {
    MutexLock lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

namespace {

// Creates every missing folder of path's parent, private to the user as XDG asks.
void makeParentFolders(const std::string& path) {
    // Starts at 1 to pass over the root slash. For "/a/b/c.plist" it makes "/a" and "/a/b"; no
    // slash follows the file name, so that is not made a folder.
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        const std::string folder = path.substr(0, at);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
}

}  // namespace

// Readers on other threads (the supervision thread among them) never wait for the disk.
void PlistPreferenceStore::set(std::string_view key, std::string value) {
    std::map<std::string, std::string, std::less<>> values;
    std::uint64_t change = 0;
    {
        MutexLock lock(mutex_);
        values_.insert_or_assign(std::string(key), std::move(value));
        // Copied under the same lock as the number, so a copy with a higher number holds every
        // change of the lower ones.
        values = values_;
        change = ++changes_;
    }
    MutexLock file(fileMutex_);
    // If sets 1 and 2 overlap and 2 gets the file first, written_ is 2 and set 1 stops here.
    if (change < written_) return;  // a newer set already wrote everything this one holds
    PlistPtr dict(plist_new_dict());
    for (const auto& [k, v] : values)
        plist_dict_set_item(dict.get(), k.c_str(), plist_new_string(v.c_str()));
    makeParentFolders(path_);
    writeFileAtomically(path_, plistToXml(dict.get()), 0600);
    written_ = change;
}

std::string defaultPreferencesPath() {
    return xdgConfigHome() + "/corvane/preferences.plist";
}

}  // namespace corvane
