#include "frontends/qt/BandedScrollBars.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>

namespace corvane::ui {

namespace {

// Draws the control band by band, each into a strip image of its own, then puts the strips
// in place. A strip bounds every fill of the style, even one that sets a clip of its own
// (Fusion clips the groove's edge), where a clip on the widget's painter would be lost.
class BandedStyle final : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        const qreal ratio =
            std::max<qreal>(painter->device() ? painter->device()->devicePixelRatioF() : 1.0, 1.0);
        const int band = std::max(1, static_cast<int>(scrollBarBandRows / ratio));
        const QRect whole = option->rect;
        if (control != CC_ScrollBar || whole.height() <= band ||
            painter->transform().type() > QTransform::TxTranslate) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        for (int top = whole.top(); top <= whole.bottom(); top += band) {
            const int rows = std::min(band, whole.bottom() + 1 - top);
            QImage strip(QSize(whole.width(), rows) * ratio, QImage::Format_ARGB32_Premultiplied);
            strip.setDevicePixelRatio(ratio);
            strip.fill(Qt::transparent);
            {
                QPainter stripPainter(&strip);
                stripPainter.setRenderHints(painter->renderHints());
                stripPainter.translate(-whole.left(), -top);
                QProxyStyle::drawComplexControl(control, option, &stripPainter, widget);
            }
            painter->drawImage(QPoint(whole.left(), top), strip);
        }
    }
};

}  // namespace

QStyle* bandedScrollBarStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        // Its own copy of the application's style: a proxy owns the style it wraps.
        style = new BandedStyle(QStyleFactory::create(QApplication::style()->name()));
        style->setParent(qApp);
    }
    return style;
}

void paintScrollBarsInBands(QAbstractScrollArea* area) {
    QStyle* style = bandedScrollBarStyle();
    area->verticalScrollBar()->setStyle(style);
    area->horizontalScrollBar()->setStyle(style);
}

}  // namespace corvane::ui
