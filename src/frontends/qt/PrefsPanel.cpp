#include "frontends/qt/PrefsPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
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
    // One column of fields, their labels beside them.
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    layout->addLayout(form);
    const auto numberRow = [form](const QString& label, const char* name, int least, int most,
                                  const QString& tip) {
        auto* field = new QLineEdit;
        field->setObjectName(QString::fromLatin1(name));
        field->setValidator(new QIntValidator(least, most, field));
        field->setMaximumWidth(80);
        field->setToolTip(tip);
        form->addRow(label, field);
    };
    numberRow(tr("Seconds a server gets to obey \"quit\":"), "serverStopTimeout", 1, 3600,
              tr("After this many seconds (1 to 3600) a server that ignores \"quit\" is stopped "
                 "with signals."));
    numberRow(tr("Days of console logs kept:"), "consoleLogDays", 0, 36500,
              tr("Every run's console is kept on disk, one folder per document; files older than "
                 "this many days are removed. 0 keeps no console logs at all."));
    numberRow(tr("Megabytes of console logs kept per document:"), "consoleLogMegabytes", 1, 1 << 20,
              tr("When a document's console logs pass this many megabytes (MiB), the oldest "
                 "files are removed."));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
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
