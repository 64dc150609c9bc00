#include "tools/badge-images/Artwork.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace corvane::art {

namespace {

// The shield's outline in a 128-unit square: flat top with rounded corners, sides that
// curve to a point at the bottom.
QPainterPath shieldPath() {
    QPainterPath p;
    p.moveTo(20, 18);
    p.quadTo(20, 12, 26, 12);
    p.lineTo(102, 12);
    p.quadTo(108, 12, 108, 18);
    p.lineTo(108, 58);
    p.cubicTo(108, 88, 88, 106, 64, 118);
    p.cubicTo(40, 106, 20, 88, 20, 58);
    p.closeSubpath();
    return p;
}

// A raven's head in profile, looking left: skull, heavy beak and ruffled throat.
QPainterPath ravenPath() {
    QPainterPath head;
    head.addEllipse(QPointF(70, 54), 21, 19);

    QPainterPath beak;
    beak.moveTo(54, 44);
    beak.cubicTo(44, 43, 32, 48, 24, 57);  // upper mandible, curving down
    beak.cubicTo(34, 58, 44, 60, 52, 64);  // gape
    beak.lineTo(58, 62);
    beak.closeSubpath();

    QPainterPath neck;
    neck.moveTo(52, 62);
    neck.cubicTo(50, 74, 52, 86, 58, 98);
    // Throat hackles: a few points along the front of the neck.
    neck.lineTo(62, 92);
    neck.lineTo(66, 101);
    neck.lineTo(70, 94);
    neck.lineTo(76, 102);
    neck.lineTo(80, 94);
    neck.cubicTo(88, 84, 92, 70, 90, 56);
    neck.closeSubpath();

    return head.united(beak).united(neck).simplified();
}

void drawSightRing(QPainter& p) {
    QPen pen(QColor(0xe0, 0xb0, 0x4a, 200), 3.0);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF ring(30, 24, 68, 68);
    // Four arcs with gaps where the cross hairs run.
    for (int quarter = 0; quarter < 4; ++quarter) {
        p.drawArc(ring, (quarter * 90 + 12) * 16, 66 * 16);
    }
    p.drawLine(QPointF(64, 18), QPointF(64, 32));
    p.drawLine(QPointF(64, 84), QPointF(64, 98));
    p.drawLine(QPointF(24, 58), QPointF(38, 58));
    p.drawLine(QPointF(90, 58), QPointF(104, 58));
}

}  // namespace

QImage applicationIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 128.0, size / 128.0);

    const QPainterPath shield = shieldPath();
    QLinearGradient steel(0, 12, 0, 118);
    steel.setColorAt(0, QColor(0x3a, 0x5a, 0x78));
    steel.setColorAt(1, QColor(0x14, 0x24, 0x38));
    p.fillPath(shield, steel);
    p.setPen(QPen(QColor(0xc9, 0xd3, 0xdc), 4.0));
    p.drawPath(shield);

    p.save();
    p.setClipPath(shield);
    drawSightRing(p);
    p.restore();

    const QPainterPath raven = ravenPath();
    QLinearGradient plumage(40, 36, 90, 100);
    plumage.setColorAt(0, QColor(0x2b, 0x2f, 0x3a));
    plumage.setColorAt(1, QColor(0x08, 0x09, 0x0d));
    p.fillPath(raven, plumage);
    // A blue-violet sheen along the crown, as on a raven's feathers.
    p.setPen(QPen(QColor(0x7c, 0x8c, 0xc8, 160), 1.6));
    p.drawPath(raven);

    // The eye: amber, with a glint.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe8, 0xb3, 0x3c));
    p.drawEllipse(QPointF(62, 50), 3.6, 3.6);
    p.setBrush(QColor(0x10, 0x10, 0x10));
    p.drawEllipse(QPointF(61.4, 50), 1.8, 1.8);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(QPointF(62.6, 48.9), 0.8, 0.8);
    return image;
}

QImage badgeImage(const QString& text) {
    QImage image(47, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const QRectF disc(1.5, 2.0, 44.0, 44.0);
    QRadialGradient red(disc.center() - QPointF(6, 8), 30);
    red.setColorAt(0, QColor(0xf0, 0x3a, 0x30));
    red.setColorAt(1, QColor(0xb8, 0x12, 0x12));
    p.setBrush(red);
    p.setPen(QPen(Qt::white, 3.0));
    p.drawEllipse(disc);

    QFont font("DejaVu Sans");
    font.setBold(true);
    font.setPixelSize(24);
    // Fit the text inside the rim: "40+" needs a smaller size than one digit.
    const qreal room = 32.0;
    for (int px = 24; px >= 10; --px) {
        font.setPixelSize(px);
        if (QFontMetricsF(font).horizontalAdvance(text) <= room) break;
    }
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(disc, Qt::AlignCenter, text);
    return image;
}

}  // namespace corvane::art
