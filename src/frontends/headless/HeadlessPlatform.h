// The Platform of the headless front end: alerts go to standard error and are answered
// with the choice that changes nothing and opens nothing; there are no panels, no browser
// and no icon; the main thread is a MainLoop.
#pragma once

#include "common/Platform.h"
#include "frontends/headless/MainLoop.h"
#include "frontends/headless/OutputQueue.h"
#include "model/Outlets.h"

namespace corvane::headless {

// The button a headless run takes, by the alert's kind: the confirmations a typed command
// already gave ("OK" to a ban or to quitting with players on), otherwise the first of
// "No", "Never mind", "OK" and "Cancel" that the alert offers; never "Online help".
int headlessAnswer(const AlertRequest& alert);

class HeadlessPlatform final : public Platform {
  public:
    HeadlessPlatform(MainLoop& loop, OutputQueue& errors);

    void beep() override {}
    int runAlert(const AlertRequest& alert) override;
    std::optional<std::string> runOpenPanel(const OpenPanelRequest&) override { return {}; }
    std::optional<std::string> runSavePanel(const SavePanelRequest&) override { return {}; }
    void openUrl(const std::string& url) override;
    void systemLog(const std::string& line) override;
    void setApplicationIcon(const BadgedIcon&) override {}
    void bringToFront(Outlet) override {}
    void saveWindowFrame(Outlet, const std::string&) override {}
    void restoreWindowFrame(Outlet, const std::string&) override {}
    void postToMain(std::function<void()> fn) override { loop_.post(std::move(fn)); }

    // One line on standard error, whole even when two threads report at once; never
    // waits for the reader. Control characters in it show as "?" (terminalSafe).
    void report(const std::string& line);

  private:
    MainLoop& loop_;
    OutputQueue& errors_;
};

}  // namespace corvane::headless
