/*
 * Builds the main window as one widget tree: the tabbed settings pages, then the game folder row,
 * then the status row with the spinner and Launch. The constructor creates, names and lays out
 * widgets but connects no signals itself, so the object names are what identifies a field to other
 * code. The menu bar is filled first and the mnemonics are given last, because they depend on the
 * menus' letters and on the finished tree.
 */
#include "frontends/qt/MainWindow.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "frontends/qt/MapsTab.h"
#include "frontends/qt/MenuActions.h"
#include "frontends/qt/Mnemonics.h"
#include "frontends/qt/SettingsTabs.h"
#include "frontends/qt/Spinner.h"
#include "model/Outlets.h"

namespace corvane::ui {

namespace {

QString name(Outlet o) {
    return QString::fromUtf8(o.data(), static_cast<int>(o.size()));
}

// Pages scroll rather than force a minimum window size on small screens.
QWidget* scrolling(QWidget* page) {
    // The area takes ownership of the page and is itself owned once it is added to the tabs. Being
    // resizable, it stretches a page that is smaller than the view.
    auto* area = new QScrollArea;
    area->setWidget(page);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    return area;
}

// The groups of a page share one label column, so their fields start at one edge.
void alignFormLabels(QWidget* page) {
    QList<QWidget*> labels;
    int widest = 0;
    // The first pass finds the widest label in all forms below the page, the second makes that
    // width every label's minimum. Hints of 80, 120 and 95 pixels give a minimum of 120 for all
    // three.
    for (auto* form : page->findChildren<QFormLayout*>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole);
            // A row may have no label item, or one that holds no widget; both are passed over.
            if (QWidget* label = item ? item->widget() : nullptr) {
                labels.append(label);
                widest = std::max(widest, label->sizeHint().width());
            }
        }
    }
    for (QWidget* label : labels) label->setMinimumWidth(widest);
}

}  // namespace

MainWindow::MainWindow(const MenuActions& menus, QWidget* parent) : QMainWindow(parent) {
    setObjectName(name(outlet::mainWindow));
    menus.populate(menuBar());

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("settingsTabs"));
    tabs->addTab(scrolling(buildGeneralTab()), tr("General"));
    QWidget* network = buildNetworkTab();
    addDefaultsButton(network, outlet::setNetworkDefaultsButton, tr("Network defaults"),
                      tr("Reset the settings of this page."));
    tabs->addTab(scrolling(network), tr("Network"));
    QGroupBox* banListBox = nullptr;
    // The box comes back through the pointer, so this call has to precede buildBanListControls.
    QWidget* server = buildServerTab(&banListBox);
    buildBanListControls(banListBox);
    addDefaultsButton(server, outlet::setServerDefaultsButton, tr("Server defaults"),
                      tr("Reset the settings of this page and empty the ban list."));
    alignFormLabels(server);
    tabs->addTab(scrolling(server), tr("Server"));
    QWidget* game = buildGameTab();
    addDefaultsButton(game, outlet::setGameDefaultsButton, tr("Game defaults"),
                      tr("Reset the settings of this page."));
    tabs->addTab(scrolling(game), tr("Game"));
    tabs->addTab(buildMapsTab(), tr("Maps"));
    layout->addWidget(tabs, 1);

    auto* folderRow = new QHBoxLayout;
    auto* folderLabel = new QLabel;
    folderLabel->setObjectName(name(outlet::gameFolderText));
    // Plain text keeps characters such as < or & from being read as markup.
    folderLabel->setTextFormat(Qt::PlainText);
    auto* folder = new QLineEdit;
    folder->setObjectName(name(outlet::gameFolder));
    folder->setReadOnly(true);
    folder->setToolTip(tr("The folder that holds mohaab_server, main and mainta."));
    auto* browse = new QPushButton(tr("Browse…"));
    browse->setObjectName(QStringLiteral("browseButton"));
    browse->setToolTip(tr("Choose the game folder."));
    folderRow->addWidget(folderLabel);
    folderRow->addWidget(folder, 1);
    folderRow->addWidget(browse);
    layout->addLayout(folderRow);

    auto* statusRow = new QHBoxLayout;
    auto* spinner = new Spinner;
    spinner->setObjectName(name(outlet::spinner));
    spinner->setVisible(false);
    auto* status = new QLabel;
    status->setObjectName(name(outlet::statusMessage));
    status->setTextFormat(Qt::PlainText);
    auto* launch = new QPushButton(tr("Launch"));
    launch->setObjectName(name(outlet::launchButton));
    launch->setDefault(false);
    launch->setToolTip(tr("Write the configuration file and start the server."));
    statusRow->addWidget(spinner);
    statusRow->addWidget(status, 1);
    statusRow->addWidget(launch);
    layout->addLayout(statusRow);

    setCentralWidget(central);
    // Alt reaches every page, label and button of this window without clashing with the
    // menus.
    QList<QChar> menuKeys;
    // Needs the menus that populate added above. With the English titles F, S, C and H are taken,
    // so the Server page becomes "S&erver" and Game, after General took G, becomes "G&ame".
    for (QAction* menu : menuBar()->actions()) menuKeys.append(mnemonicOf(menu->text()));
    giveMnemonics(this, menuKeys);
    resize(900, 720);
}

}  // namespace corvane::ui
