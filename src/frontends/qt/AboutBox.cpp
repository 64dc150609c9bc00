/*
 * Builds the About dialog: three centred labels above a Close button. The labels get object names
 * but no text here, so their content has to be set from outside by looking them up. Every show
 * event centres the window again.
 */
#include "frontends/qt/AboutBox.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include "model/Outlets.h"

namespace corvane::ui {

namespace {

QLabel* plainLabel(Outlet name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromUtf8(name.data(), static_cast<int>(name.size())));
    // Plain text keeps any markup in the label's content from being interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(
        QString::fromUtf8(outlet::aboutBox.data(), static_cast<int>(outlet::aboutBox.size())));
    setWindowTitle(tr("About Corvane"));
    auto* layout = new QVBoxLayout(this);
    QLabel* title = plainLabel(outlet::appTitle, this);
    QFont big = title->font();
    big.setBold(true);
    // A 10 point default font gives a 14 point title.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    title->setFont(big);
    layout->addWidget(title);
    layout->addWidget(plainLabel(outlet::versionString, this));
    layout->addWidget(plainLabel(outlet::disclaimString, this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(tr("&Close"));
    // Close has the reject role, so pressing it emits rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

void AboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The frame includes the title bar, and move() expects the frame's corner too.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

}  // namespace corvane::ui
