// Start-up and shut-down of the program, and the preferences panel's actions.
#pragma once

#include <optional>
#include <string>

#include "app/CorvaneApp.h"

namespace corvane {

inline constexpr std::string_view defaultGameFolder = "/Applications/Medal of Honor";
inline constexpr std::string_view greetingLogLine =
    "Corvane (Breakthrough) greets those who are playing Medal of Honor!";
inline constexpr std::string_view autoLaunchLogLine = "Auto-launching now.";

struct StartUpOptions {
    bool runUpdateCheck = true;  // the headless front end never checks
    // Replaces the preference gameAppPath for this run only; the preference is not written.
    std::optional<std::string> gameFolder;
    // Once start-up is done, the question about each recovery copy newer than its document
    // (the headless front end has nobody to ask).
    bool offerRecoveryCopies = true;
};

class AppShell {
  public:
    explicit AppShell(CorvaneApp& app) : app_(app) {}

    // When the windows exist: New and Open are available.
    void awakeFromNib();
    // Start-up, in its fixed order; ends by launching an auto-start document whose folder
    // is ready. The update check only starts here: its offer comes when the site answers,
    // and never before start-up has ended. The recovery copies' questions are posted after
    // the rest, the auto-start launch included.
    void applicationDidFinishLaunching(const StartUpOptions& options = {});
    // Shut-down: window frames saved, the server configuration file removed while this
    // program holds the game folder's lock (its run's file), plain icon.
    void applicationWillTerminate();

    // The Preferences command (the lines of earlier refusals cleared), the panel's check box
    // and its number fields. Each field stores a value in its range; anything else is
    // refused with the beep and its range in the line under the field, which shows the
    // value in force again.
    void showPrefs();
    void setCheckForUpdatePref();
    // A whole number of seconds from 1 to 3600.
    void setStopTimeoutPref();
    // The console log's limits: days from 0 (no logging) and megabytes from 1, each up to
    // its largest.
    void setConsoleLogDaysPref();
    void setConsoleLogMegabytesPref();

  private:
    CorvaneApp& app_;
    bool offerRecoveryCopies_ = false;
};

}  // namespace corvane
