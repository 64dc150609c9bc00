// A progress spinner that animates at 10 frames a second, only while it is shown: a busy
// progress bar redraws at the style's 60 frames a second, waking the program each time.
// Main thread.
#pragma once

#include <QBasicTimer>
#include <QWidget>

namespace corvane::ui {

class Spinner : public QWidget {
  public:
    static constexpr int frameMilliseconds = 100;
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
