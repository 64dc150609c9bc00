// SIGTERM, SIGINT and SIGHUP (a log-out, a kill), and the session's request to end: a
// running server is shut down in order first, so the bans of the run are folded back and
// its file removed, and then the program ends without asking anything.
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
    // quit ends the program without a question. Installs the handlers; one instance per
    // program. Main thread.
    TerminationSignals(LaunchController& launch, std::function<void()> quit, QObject* parent);
    ~TerminationSignals() override;

    // What a caught signal does, callable directly by tests.
    void signalReceived();

    // The window system's request to end the program (the session ends, or
    // QCoreApplication::quit()) arrives as a spontaneous Quit event: it is taken as a signal.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void check();

    LaunchController& launch_;
    std::function<void()> quit_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* timer_ = nullptr;
    bool quitting_ = false;
};

}  // namespace corvane::ui
