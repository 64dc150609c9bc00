// A platform for the benchmarks: no window, no dialogs (every alert takes its first
// button, every panel is cancelled), nothing logged. What is posted to the main thread
// runs at once on the posting thread, or is dropped where the path measured has no main
// thread. Any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/Platform.h"

namespace corvane::bench {

class QuietPlatform final : public Platform {
  public:
    enum class Posted { runAtOnce, dropped };
    explicit QuietPlatform(Posted posted = Posted::runAtOnce) : posted_(posted) {}

    void beep() override {}
    int runAlert(const AlertRequest&) override { return 0; }
    std::optional<std::string> runOpenPanel(const OpenPanelRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> runSavePanel(const SavePanelRequest&) override {
        return std::nullopt;
    }
    void openUrl(const std::string&) override {}
    void systemLog(const std::string&) override {}
    void setApplicationIcon(const BadgedIcon&) override {}
    void bringToFront(std::string_view) override {}
    void saveWindowFrame(std::string_view, const std::string&) override {}
    void restoreWindowFrame(std::string_view, const std::string&) override {}
    void postToMain(std::function<void()> fn) override {
        if (posted_ == Posted::runAtOnce) fn();
    }

  private:
    Posted posted_;
};

}  // namespace corvane::bench
