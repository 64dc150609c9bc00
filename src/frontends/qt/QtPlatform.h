// The Platform of the desktop program: Qt dialogs, the system beep, the browser, syslog,
// the application icon, window frames, and the main thread's event queue. Main thread.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QMessageBox;

#include "common/Platform.h"
#include "common/PreferenceStore.h"
#include "model/Outlets.h"

namespace corvane::ui {

// Not final: the window tests answer its dialogs through a platform of their own
// (tests/support/AnsweringQtPlatform.h).
class QtPlatform : public Platform {
  public:
    explicit QtPlatform(PreferenceStore& preferences);
    ~QtPlatform() override;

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

    // Fills an alert's box: title, message and buttons, all as plain text. Answers the
    // buttons in the order of the request.
    static std::vector<QAbstractButton*> fillAlertBox(QMessageBox& box, const AlertRequest& alert);

    // The folder that holds the program's resources (icon, badges).
    static std::string resourceFolder();

  private:
    PreferenceStore& preferences_;
    // Marks the windows that have been shown: only their frames are worth keeping.
    std::unique_ptr<QObject> shownWatcher_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::optional<BadgedIcon> shownIcon_;  // the icon set last
};

}  // namespace corvane::ui
