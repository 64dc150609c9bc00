#include "frontends/qt/PrefsPanel.h"

#include <QCheckBox>
#include <QDialogButtonBox>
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
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

}  // namespace corvane::ui
