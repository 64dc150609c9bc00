// The desktop's Qt platform with answers given in place of its modal dialogs and of the
// browser, for the window tests and the programs that drive the real windows unattended
// (benchmarks, screenshots). A responder that is set answers instead of its dialog; one
// that is not leaves the real dialog. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "frontends/qt/QtPlatform.h"

namespace corvane::test {

class AnsweringQtPlatform final : public ui::QtPlatform {
  public:
    using ui::QtPlatform::QtPlatform;

    std::function<int(const AlertRequest&)> alertResponder;
    std::function<std::optional<std::string>(const OpenPanelRequest&)> openPanelResponder;
    std::function<std::optional<std::string>(const SavePanelRequest&)> savePanelResponder;
    std::function<void(const std::string&)> urlResponder;
    // Sees the system-log lines, which still go to the system log.
    std::function<void(const std::string&)> logTap;
    int beeps = 0;  // the beeps heard, each still sounded

    void beep() override {
        ++beeps;
        QtPlatform::beep();
    }

    int runAlert(const AlertRequest& alert) override {
        return alertResponder ? alertResponder(alert) : QtPlatform::runAlert(alert);
    }
    std::optional<std::string> runOpenPanel(const OpenPanelRequest& request) override {
        return openPanelResponder ? openPanelResponder(request) : QtPlatform::runOpenPanel(request);
    }
    std::optional<std::string> runSavePanel(const SavePanelRequest& request) override {
        return savePanelResponder ? savePanelResponder(request) : QtPlatform::runSavePanel(request);
    }
    void openUrl(const std::string& url) override {
        if (urlResponder) {
            urlResponder(url);
        } else {
            QtPlatform::openUrl(url);
        }
    }
    void systemLog(const std::string& line) override {
        if (logTap) logTap(line);
        QtPlatform::systemLog(line);
    }
};

}  // namespace corvane::test
