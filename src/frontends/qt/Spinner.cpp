/*
 * Paints a ring of eight dots whose opaque one moves a step at each timer tick. The show and hide
 * events start and stop the timer, a tick advances frame_ and asks for a repaint, and the paint
 * derives each dot's place and shade from frame_ alone.
 */
#include "frontends/qt/Spinner.h"

#include <QPainter>
#include <QTimerEvent>
#include <cmath>

namespace corvane::ui {

Spinner::Spinner(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Spinner::sizeHint() const {
    const int side = fontMetrics().height();
    return {side, side};
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_.start(frameMilliseconds, Qt::CoarseTimer, this);
}

void Spinner::hideEvent(QHideEvent* event) {
    timer_.stop();
    QWidget::hideEvent(event);
}

void Spinner::timerEvent(QTimerEvent* event) {
    // A tick of some other timer goes to the base class and must not advance the ring.
    if (event->timerId() != timer_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    frame_ = (frame_ + 1) % dots;
    update();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF area = rect();
    const double radius = std::min(area.width(), area.height()) / 2.0;
    // Centres lie at radius - dot, so the dots just reach the edge: a side of 16 gives radius 8,
    // dot 2 and centres 6 from the middle.
    const double dot = radius / 4.0;
    const QPointF centre = area.center();
    const QColor colour = palette().color(QPalette::WindowText);
    constexpr double pi = 3.14159265358979323846;
    for (int i = 0; i < dots; ++i) {
        // The dot of the current frame is darkest; the ones behind it fade.
        const int age = (frame_ - i + dots) % dots;
        QColor c = colour;
        // With frame_ 2, dot 2 has age 0 and is opaque, dot 1 has 0.875, and dot 3, the oldest at
        // age 7, keeps 0.125.
        c.setAlphaF(1.0 - age / double(dots));
        painter.setBrush(c);
        const double angle = 2 * pi * i / dots;
        // Sine for x and minus cosine for y put dot 0 at the top and run clockwise, since y grows
        // downwards.
        const QPointF at(centre.x() + (radius - dot) * std::sin(angle),
                         centre.y() - (radius - dot) * std::cos(angle));
        painter.drawEllipse(at, dot, dot);
    }
}

}  // namespace corvane::ui
