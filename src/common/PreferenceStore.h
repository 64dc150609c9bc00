// Per-user preferences: strings by key. The real store is a property list under
// $XDG_CONFIG_HOME/corvane/ (or ~/.config/corvane/), rewritten atomically on every change.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/Mutex.h"

namespace corvane {

class PreferenceStore {
  public:
    virtual ~PreferenceStore() = default;
    virtual std::optional<std::string> get(std::string_view key) const = 0;
    virtual void set(std::string_view key, std::string value) = 0;
};

class MemoryPreferenceStore final : public PreferenceStore {
  public:
    std::optional<std::string> get(std::string_view key) const override;
    void set(std::string_view key, std::string value) override;

  private:
    mutable Mutex mutex_;
    std::map<std::string, std::string, std::less<>> values_ GUARDED_BY(mutex_);
};

class PlistPreferenceStore final : public PreferenceStore {
  public:
    // Reads the file when it exists; a damaged file counts as an empty store.
    explicit PlistPreferenceStore(std::string path);
    std::optional<std::string> get(std::string_view key) const override;
    // Keeps the value in memory in any case, and on disk when the file can be written.
    void set(std::string_view key, std::string value) override;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    mutable Mutex mutex_;  // the values; never held while the file is written
    std::map<std::string, std::string, std::less<>> values_ GUARDED_BY(mutex_);
    std::uint64_t changes_ GUARDED_BY(mutex_) = 0;
    // One file write at a time; a write older than the one on disk is skipped.
    Mutex fileMutex_;
    std::uint64_t written_ GUARDED_BY(fileMutex_) = 0;
};

// $XDG_CONFIG_HOME/corvane/preferences.plist, falling back to ~/.config/corvane/.
std::string defaultPreferencesPath();

}  // namespace corvane
