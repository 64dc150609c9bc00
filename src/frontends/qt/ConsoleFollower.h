// Keeps the console view in step with the console text of the run without copying it:
// every write reaches the view as what was appended, at most about 30 times a second, and
// a text the run replaced replaces the view's once. Made and used on the main thread; as a
// console sink of the run it takes the writes on whichever thread makes them.
#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "run/RunApi.h"

class QPlainTextEdit;

namespace corvane::ui {

class ConsoleFollower : public QObject, private ConsoleSink {
  public:
    static constexpr int updateMilliseconds = 33;

    // Made before any run writes to the console: the view starts with the run's text.
    ConsoleFollower(RunApi& run, QPlainTextEdit* view);
    ~ConsoleFollower() override;

    // Shows what is waiting now, as the next update would.
    void applyPending();
    // View updates made so far; for tests and benchmarks.
    int updates() const { return updates_; }

  protected:
    void timerEvent(QTimerEvent* event) override;

  private:
    void consoleText(std::string_view text, bool replaced) override;
    void lineSent(std::string_view, const CommandSource&) override {}

    struct Pending {
        std::mutex mutex;
        std::string text;  // what to append, or the whole new text
        bool replace = false;
        bool any = false;
    };
    // True when nothing was waiting before: the main thread has to be told.
    static bool take(Pending& pending, std::string_view text, bool replaced);
    void schedule();

    RunApi& run_;
    QPlainTextEdit* view_;
    std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
    QBasicTimer timer_;
    QElapsedTimer sinceUpdate_;
    int updates_ = 0;
};

}  // namespace corvane::ui
