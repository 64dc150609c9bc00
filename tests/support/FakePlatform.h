// A Platform for tests: records every beep, alert, URL and log line, answers alerts and
// panels from a script, and runs posted functions when the test drains them.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/Platform.h"
#include "model/Outlets.h"

namespace corvane::test {

class FakePlatform final : public Platform {
  public:
    // Alerts: answered by the button named in the script, in order; the default button
    // when the script is used up or names no button of the alert.
    void answerAlerts(std::vector<std::string> buttons);
    void answerOpenPanels(std::vector<std::optional<std::string>> paths);
    void answerSavePanels(std::vector<std::optional<std::string>> paths);
    // Run (on the alert's thread, no lock held) while each alert is shown, before it is
    // answered: what changes meanwhile. Set it before the alerts come.
    std::function<void(const AlertRequest&)> whileAlertShows;

    void beep() override;
    int runAlert(const AlertRequest& alert) override;
    std::optional<std::string> runOpenPanel(const OpenPanelRequest& request) override;
    std::optional<std::string> runSavePanel(const SavePanelRequest& request) override;
    void openUrl(const std::string& url) override;
    void systemLog(const std::string& line) override;
    void setApplicationIcon(const BadgedIcon& icon) override;
    void bringToFront(Outlet window) override;
    void saveWindowFrame(Outlet window, const std::string& name) override;
    void restoreWindowFrame(Outlet window, const std::string& name) override;
    void postToMain(std::function<void()> fn) override;

    // Runs the posted functions, including those they post, until none is left.
    void drain();
    // For tests whose thread is the main thread: drains, and keeps draining while it waits
    // (real time) for done, until the time-out. Answers done's last answer.
    bool drainUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Posted functions not yet run.
    std::size_t postedCount() const;

    struct ShownAlert {
        AlertRequest request;
        std::string answer;
    };
    int beeps() const;
    std::vector<ShownAlert> alerts() const;
    std::vector<std::string> alertTitles() const;
    std::vector<std::string> openedUrls() const;
    std::vector<std::string> logLines() const;
    std::vector<OpenPanelRequest> openPanels() const;
    std::vector<SavePanelRequest> savePanels() const;
    std::vector<BadgedIcon> icons() const;
    std::vector<std::string> frontedWindows() const;
    void clearRecords();

  private:
    mutable std::mutex mutex_;
    std::deque<std::string> alertScript_;
    std::deque<std::optional<std::string>> openScript_, saveScript_;
    int beeps_ = 0;
    std::vector<ShownAlert> alerts_;
    std::vector<std::string> urls_, logLines_;
    std::vector<OpenPanelRequest> openPanels_;
    std::vector<SavePanelRequest> savePanels_;
    std::vector<BadgedIcon> icons_;
    std::vector<std::string> fronted_;
    std::deque<std::function<void()>> posted_;
};

}  // namespace corvane::test
