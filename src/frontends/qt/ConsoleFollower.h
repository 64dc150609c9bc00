// Keeps the console view in step with the console text of the run without copying it:
// every write reaches the view as what was appended, at most about 30 times a second. When
// the run's text reaches its cap and starts over, the view drops lines from its top instead,
// keeping the line shown at the top where it is. The view follows the end only while it is
// at its end and not held (a Find match is shown), as a terminal does. Made and used on the
// main thread; as a console sink of the run it takes the writes on whichever thread makes
// them.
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

    // Held, the view stays where it is even at its end, so a Find match stays in sight;
    // the administrator scrolling to the end lets it follow again.
    void setHeld(bool held) { held_ = held; }
    bool held() const { return held_; }
    // Whether the next update brings the end into view.
    bool following() const;

  protected:
    void timerEvent(QTimerEvent* event) override;

  private:
    void consoleText(std::string_view text, bool replaced) override;
    void lineSent(std::string_view, const CommandSource&) override {}

    struct Pending {
        std::mutex mutex;
        std::string text;      // what to append, or the whole new text when replace
        bool replace = false;  // a new text, or more came than the view keeps
        bool trim = false;     // the run's text started over at its cap
        bool any = false;
        std::size_t seen = 0;  // the length of the run's text as the writes tell it
    };
    // True when nothing was waiting before: the main thread has to be told.
    static bool take(Pending& pending, std::string_view text, bool replaced);
    void schedule();
    // Drops whole lines from the top until the view holds at most the cap; answers how
    // many lines went.
    int trimTop();
    void scrolled(int value);
    void resized();

    RunApi& run_;
    QPlainTextEdit* view_;
    std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
    QBasicTimer timer_;
    QElapsedTimer sinceUpdate_;
    int updates_ = 0;
    bool held_ = false;
    bool atEnd_ = true;       // where the administrator left the view
    bool adjusting_ = false;  // the follower moves the view, not the administrator
};

}  // namespace corvane::ui
