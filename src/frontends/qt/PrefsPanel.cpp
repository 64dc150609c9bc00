/*
 * Builds a dialog from a check box, three labelled number rows and a Close button, stacked in one
 * vertical layout that parents them to the dialog. The constructor does all the work and neither
 * loads nor stores a value. It keeps no pointers to the controls, so their object names are the
 * handle by which they can be found; renaming one breaks any lookup by that name.
 */
#include "frontends/qt/PrefsPanel.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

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
    // Makes one row per number. The validator keeps letters out, but text on its way to a valid
    // number may stand: in a 1 to 3600 row an empty field or a 0 can be typed, and QLineEdit then
    // holds back editingFinished.
    const auto numberRow = [layout](const QString& label, const char* name, int least, int most,
                                    const QString& tip) {
        auto* row = new QHBoxLayout;
        auto* text = new QLabel(label);
        auto* field = new QLineEdit;
        field->setObjectName(QString::fromLatin1(name));
        field->setValidator(new QIntValidator(least, most, field));
        field->setMaximumWidth(80);
        field->setToolTip(tip);
        text->setBuddy(field);
        row->addWidget(text);
        row->addWidget(field);
        row->addStretch();
        layout->addLayout(row);
    };
    numberRow(tr("Seconds a server gets to obey \"quit\":"), "serverStopTimeout", 1, 3600,
              tr("After this many seconds (1 to 3600) a server that ignores \"quit\" is stopped "
                 "with signals."));
    numberRow(tr("Days of console logs kept:"), "consoleLogDays", 0, 36500,
              tr("Every run's console is kept on disk, one folder per document; files older than "
                 "this many days are removed. 0 keeps no console logs at all."));
    // The upper bound 1 << 20 is 1048576 MiB, which is one TiB.
    numberRow(tr("Megabytes of console logs kept per document:"), "consoleLogMegabytes", 1, 1 << 20,
              tr("When a document's console logs pass this many megabytes (MiB), the oldest "
                 "files are removed."));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // Close has the reject role, so the box emits rejected and never accepted; Escape ends in the
    // same reject().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

}  // namespace corvane::ui
