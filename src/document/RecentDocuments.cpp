/*
 * Stores a list of paths as one newline-separated string in the preferences. add() and remove()
 * read it back through list(), change the vector and write the whole string again, so whatever
 * list() leaves out is gone from the store after the next write.
 */
#include "document/RecentDocuments.h"

#include <algorithm>

#include "common/Text.h"

namespace corvane {

std::vector<std::string> RecentDocuments::list() const {
    std::vector<std::string> paths;
    const auto stored = preferences_.get(recentDocumentsKey);
    if (!stored) return paths;
    for (auto& path : splitKeepingEmpty(*stored, "\n")) {
        // The first mention of a repeated path wins, which keeps its newest position.
        if (path.empty() || std::find(paths.begin(), paths.end(), path) != paths.end()) continue;
        paths.push_back(std::move(path));
        if (paths.size() == maxRecentDocuments) break;
    }
    return paths;
}

void RecentDocuments::add(const std::string& path) {
    if (path.empty() || path.find('\n') != std::string::npos) return;
    std::vector<std::string> paths = list();
    paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
    paths.insert(paths.begin(), path);
    // A new path in front of ten stored ones makes eleven; the last, the oldest, is cut.
    if (paths.size() > maxRecentDocuments) paths.resize(maxRecentDocuments);
    preferences_.set(recentDocumentsKey, join(paths, "\n"));
}

void RecentDocuments::remove(const std::string& path) {
    std::vector<std::string> paths = list();
    const auto kept = std::remove(paths.begin(), paths.end(), path);
    // An unknown path leaves the preferences unwritten.
    if (kept == paths.end()) return;
    paths.erase(kept, paths.end());
    preferences_.set(recentDocumentsKey, join(paths, "\n"));
}

void RecentDocuments::clear() {
    preferences_.set(recentDocumentsKey, "");
}

}  // namespace corvane
