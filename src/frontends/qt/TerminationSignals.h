// SIGTERM, SIGINT and SIGHUP (a log-out, a kill) while a server runs: the server is shut
// down in order first, so the bans of the run are folded back and its file removed, and
// then the program ends as the Quit command does.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;
class QTimer;

namespace corvane {
class LaunchController;
}

namespace corvane::ui {

class TerminationSignals : public QObject {
  public:
    // quit runs the Quit command. Installs the handlers; one instance per program.
    TerminationSignals(LaunchController& launch, std::function<void()> quit, QObject* parent);
    ~TerminationSignals() override;

    // What a caught signal does, callable directly by tests.
    void signalReceived();

  private:
    void check();

    LaunchController& launch_;
    std::function<void()> quit_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* timer_ = nullptr;
    bool quitting_ = false;
};

}  // namespace corvane::ui
