// The documents opened or saved lately, newest first, kept in the preferences so that the
// Open Recent menu survives a restart.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/PreferenceStore.h"

namespace corvane {

inline constexpr std::string_view recentDocumentsKey = "recentDocuments";
inline constexpr std::size_t maxRecentDocuments = 10;

class RecentDocuments {
  public:
    explicit RecentDocuments(PreferenceStore& preferences) : preferences_(preferences) {}

    // At most maxRecentDocuments paths, newest first.
    std::vector<std::string> list() const;
    // Puts path first, dropping an older mention of it. A path holding a line feed cannot
    // be stored in the newline-separated list and is left out.
    void add(const std::string& path);
    // Drops the path from the list, if it is there.
    void remove(const std::string& path);
    void clear();

  private:
    PreferenceStore& preferences_;
};

}  // namespace corvane
