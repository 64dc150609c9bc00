#include "frontends/qt/PrefsPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include "frontends/qt/Mnemonics.h"
#include "model/Outlets.h"

namespace corvane::ui {

PrefsPanel::PrefsPanel(QWidget* parent) : QDialog(parent) {
    setObjectName(QString::fromLatin1(outlet::prefsPanel.data(),
                                      static_cast<int>(outlet::prefsPanel.size())));
    setWindowTitle(tr("Corvane Preferences"));
    auto* layout = new QVBoxLayout(this);
    auto* check = new QCheckBox(tr("Check for a new version of Corvane at start-up"));
    check->setObjectName(QStringLiteral("autoUpdateCheck"));
    check->setToolTip(
        tr("Asks the Corvane web site for the latest version each time Corvane starts."));
    layout->addWidget(check);
    // The fields take any text: what is out of range is refused when the entry ends, with
    // the range in the line under the field, instead of being cut short while typed.
    auto* numbers = new QGridLayout;
    const auto numberRow = [numbers](const QString& label, const char* name, const QString& tip) {
        const int row = numbers->rowCount();
        auto* text = new QLabel(label);
        auto* field = new QLineEdit;
        field->setObjectName(QString::fromLatin1(name));
        field->setMaximumWidth(80);
        field->setToolTip(tip);
        text->setBuddy(field);
        // Under the field, ending where it ends, in small type: the panel keeps its width.
        auto* note = new QLabel;
        note->setObjectName(QString::fromLatin1(name) + QStringLiteral("Note"));
        QFont small = note->font();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        note->setFont(small);
        numbers->addWidget(text, row, 0);
        numbers->addWidget(field, row, 1, Qt::AlignRight);
        numbers->addWidget(note, row + 1, 0, 1, 2, Qt::AlignRight);
    };
    numberRow(tr("Seconds a server gets to obey \"quit\":"), "serverStopTimeout",
              tr("After this many seconds (1 to 3600) a server that ignores \"quit\" is stopped "
                 "with signals."));
    numberRow(tr("Days of console logs kept:"), "consoleLogDays",
              tr("Every run's console is kept on disk, one folder per document; files older than "
                 "this many days are removed. 0 keeps no console logs at all."));
    numberRow(tr("Megabytes of console logs kept per document:"), "consoleLogMegabytes",
              tr("When a document's console logs pass this many megabytes (MiB), the oldest "
                 "files are removed."));
    layout->addLayout(numbers);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // Return ends a field's entry and leaves the panel open, its refusal's line in view;
    // Escape and the button close it.
    for (QAbstractButton* b : buttons->buttons()) {
        if (auto* push = qobject_cast<QPushButton*>(b)) push->setAutoDefault(false);
    }
    buttons->button(QDialogButtonBox::Close)->setText(tr("&Close"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    check->setText(tr("Check for a new &version of Corvane at start-up"));
    giveMnemonics(this, {mnemonicOf(check->text())});
}

void PrefsPanel::setVisible(bool visible) {
    if (visible && !isVisible()) {
        QWidget* from = QApplication::activeWindow();
        if (from && from != this) {
            if (!windowHandle()) create();
            windowHandle()->setTransientParent(from->windowHandle());
        }
    }
    QDialog::setVisible(visible);
}

}  // namespace corvane::ui
