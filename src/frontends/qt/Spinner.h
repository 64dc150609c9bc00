// A progress spinner that animates at 4 frames a second, one turn in two seconds, only while
// it is shown: a busy progress bar redraws at the style's 60 frames a second, waking the
// program each time, and the first 30 s of a run, before the first poll stops the
// management window's spinner, should wake it little more than ten times a second in all,
// the start of the run and the X server's own events included.
// Main thread.
#pragma once

#include <QBasicTimer>
#include <QWidget>

namespace corvane::ui {

class Spinner : public QWidget {
  public:
    static constexpr int frameMilliseconds = 250;
    static constexpr int dots = 8;

    explicit Spinner(QWidget* parent = nullptr);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    QBasicTimer timer_;
    int frame_ = 0;
};

}  // namespace corvane::ui
