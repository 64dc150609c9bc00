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
    auto* stopRow = new QHBoxLayout;
    auto* stopLabel = new QLabel(tr("Seconds a server gets to obey \"quit\":"));
    auto* stop = new QLineEdit;
    stop->setObjectName(QStringLiteral("serverStopTimeout"));
    stop->setValidator(new QIntValidator(1, 3600, stop));
    stop->setMaximumWidth(80);
    stop->setToolTip(
        tr("After this many seconds (1 to 3600) a server that ignores \"quit\" is stopped with "
           "signals."));
    stopLabel->setBuddy(stop);
    stopRow->addWidget(stopLabel);
    stopRow->addWidget(stop);
    stopRow->addStretch();
    layout->addLayout(stopRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

}  // namespace corvane::ui
