// The pieces the online fuzz targets share: an HTTP client that answers the fuzz bytes
// and a platform that records what the program shows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/Platform.h"
#include "model/Outlets.h"
#include "online/HttpClient.h"

namespace corvane::fuzz {

class BytesHttpClient final : public HttpClient {
  public:
    // The body answers every request in turn, and even an empty one comes back as a filled
    // optional, so callers see a reply and not a failed request.
    explicit BytesHttpClient(std::string body) : body_(std::move(body)) {}
    std::optional<std::string> get(const std::string& url) override;
    std::vector<std::string> urls;

  private:
    std::string body_;
};

class RecordingPlatform final : public Platform {
  public:
    void beep() override { ++beeps; }
    int runAlert(const AlertRequest& alert) override;
    std::optional<std::string> runOpenPanel(const OpenPanelRequest&) override { return {}; }
    std::optional<std::string> runSavePanel(const SavePanelRequest&) override { return {}; }
    void openUrl(const std::string& url) override { opened.push_back(url); }
    void systemLog(const std::string&) override {}
    void setApplicationIcon(const BadgedIcon&) override {}
    void bringToFront(Outlet) override {}
    void saveWindowFrame(Outlet, const std::string&) override {}
    void restoreWindowFrame(Outlet, const std::string&) override {}
    // Runs fn on the caller's stack before returning, so there is no queue to drain and posted
    // work is finished by the next line.
    void postToMain(std::function<void()> fn) override { fn(); }

    int beeps = 0;
    // Button index for each alert. One beyond the alert's buttons becomes 0: with 1 set, a
    // two-button alert returns 1 and a one-button alert returns 0.
    int answer = 0;
    std::vector<AlertRequest> alerts;
    std::vector<std::string> opened;
};

}  // namespace corvane::fuzz
