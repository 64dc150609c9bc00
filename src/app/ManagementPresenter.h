// Writes the management window's run-state outlets from the run it is shown: the status
// line and its colour, the spinner, the map, the players line, the player table, the
// restart count, the server message and the restart commands, from the run's status, its
// notices and its change notices. What the run's connection adds (whether its commands
// reach it, the status line's wording, whether its status was read) comes from the shown
// run's link.
//
// Threads: made, told and destroyed on the main thread; the run tells its changes there.
#pragma once

#include <string>

#include "app/RunControls.h"
#include "common/Platform.h"
#include "model/Controls.h"
#include "run/RunApi.h"

namespace corvane {

// A status line with its colour.
struct ConnectionLine {
    std::string text;
    TextColour colour = TextColour::black;
};

class ManagementPresenter {
  public:
    // What the window knows of the shown run beyond the run itself.
    class Link {
      public:
        virtual ~Link() = default;
        // The run's commands reach it.
        virtual bool reachable() const = 0;
        // The link is still being made: the spinner turns.
        virtual bool connecting() const = 0;
        // The run's state was read at least once.
        virtual bool everRead() const = 0;
        // The run's status (its bots) was read.
        virtual bool statusRead() const = 0;
        // The status line for the run's notice.
        virtual ConnectionLine statusLine(const RunNotices& notices) const = 0;
    };

    ManagementPresenter(Controls& controls, Platform& platform);
    ManagementPresenter(const ManagementPresenter&) = delete;
    ManagementPresenter& operator=(const ManagementPresenter&) = delete;
    ~ManagementPresenter();

    // Follows the run from now on and clears the lines left from the run shown before.
    void follow(RunApi& run, const Link& link);
    // Stops following; the outlets keep what they show.
    void unfollow();

    void showSpinner();
    void showPlayers(bool live);
    void showPhase();
    void showStatus();

  private:
    void changed(RunChange change);

    Controls& controls_;
    Platform& platform_;
    RunControls runControls_;
    RunApi* run_ = nullptr;
    const Link* link_ = nullptr;
    int listener_ = 0;
    bool botsShown_ = false;  // the bots field took the run's count once
};

}  // namespace corvane
