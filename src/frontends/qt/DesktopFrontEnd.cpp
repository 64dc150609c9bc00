/*
 * Builds the main window, the management window, the dialogs and the menus over one CorvaneApp and
 * connects them to its controllers. The constructor first binds the windows, the menus and two
 * dialogs to the controls model; the wire functions then give outlets their actions. An edit or
 * click travels from the widget through the binder to a controller, and what the controller
 * changes in the model comes back through the binder's listener. Some buttons and menu entries are
 * connected by Qt signals directly instead.
 */
#include "frontends/qt/DesktopFrontEnd.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "app/OpenLogFolder.h"
#include "frontends/qt/CommandField.h"
#include "frontends/qt/ConsoleFollower.h"
#include "frontends/qt/ConsolePane.h"
#include "frontends/qt/OctetField.h"
#include "settings/SettingsTable.h"

#include <set>

namespace corvane::ui {

DesktopFrontEnd::DesktopFrontEnd(CorvaneApp& app)
    : app_(app), shell_(app), binder_(app.controls()), menus_(nullptr) {
    mainWindow_ = std::make_unique<MainWindow>(menus_);
    managementWindow_ = std::make_unique<ManagementWindow>(menus_, app.platform());
    // bindTree() applies the model's current state, visibility included, so the window must be
    // marked hidden before it is bound.
    app.controls().setVisible(outlet::managementWindow, false);
    binder_.bindTree(mainWindow_.get());
    binder_.bindTree(managementWindow_.get());
    binder_.bindTree(&menus_);
    // Without a tab widget of this name alteredMarks_ stays null, and no marks are made.
    if (auto* pages = mainWindow_->findChild<QTabWidget*>(QStringLiteral("settingsTabs"))) {
        alteredMarks_ =
            std::make_unique<AlteredSettingMarks>(app.controls(), app.settings(), *pages);
    }
    // From here on the binder ignores changes to this text, and the follower made below shows
    // them. The text the model held at binding has already been applied.
    binder_.followElsewhere(outlet::theText, Aspect::text);
    ConsolePane* console = managementWindow_->console();
    consoleFollower_ = new ConsoleFollower(app.run(), console->view());
    console->catchUp = [follower = consoleFollower_] { follower->applyPending(); };
    console->holdView = [follower = consoleFollower_](bool held) { follower->setHeld(held); };
    aboutBox_ = std::make_unique<AboutBox>();
    binder_.bindTree(aboutBox_.get());
    prefsPanel_ = std::make_unique<PrefsPanel>();
    binder_.bindTree(prefsPanel_.get());
    wireActions();
}

DesktopFrontEnd::~DesktopFrontEnd() {
    // The listener's callback refers to the management window's buttons. This body runs before the
    // members are destroyed, so no model change can reach a button that is gone.
    app_.controls().removeListener(buttonListener_);
}

void DesktopFrontEnd::wireActions() {
    // The lambdas in the wire functions capture local references such as main by reference. That
    // binds to the controller itself, not to the local name, so they stay valid after the function
    // returns. The controllers are reached through app_, which has to outlive this object.
    MainController& main = app_.mainController();
    for (const auto& s : settingsTable()) {
        // Number settings share one action, with exceptions. The two servMess numbers are skipped
        // because the loop below gives them checkServMess(), botsLabel gets no action here, and
        // the two restart numbers have their own check. For the rest, an entry in the field calls
        // setSliderBars(), and where the setting has a slider, moving it calls sliderMoved() with
        // that slider's outlet.
        if (s.kind != SettingKind::number) continue;
        if (s.key == "servMessTime" || s.key == "servMessWait") continue;
        if (s.key == "botsLabel") continue;
        if (s.key == "restartLimit" || s.key == "restartWindow") {
            binder_.setAction(s.outlet, [&main] { main.checkRestartNumbers(); });
            continue;
        }
        binder_.setAction(s.outlet, [&main] { main.setSliderBars(); });
        if (!s.slider.empty()) {
            const Outlet slider = s.slider;
            binder_.setAction(slider, [&main, slider] { main.sliderMoved(slider); });
        }
    }
    for (const Outlet o : {outlet::servMessTime, outlet::servMessWait, outlet::servMessText}) {
        binder_.setAction(o, [&main] { main.checkServMess(); });
    }
    binder_.setAction(outlet::setRconPass, [&main] { main.checkRconPass(); });
    binder_.setAction(outlet::restartTimes, [&main] { main.checkRestartTimes(); });
    LaunchController& launch = app_.launchController();
    binder_.setAction(outlet::launchButton, [&launch] { launch.launchGame(); });
    binder_.setAction(outlet::launchMenuItem, [&launch] { launch.launchGame(); });
    GameFolderCheck& folder = app_.gameFolderCheck();
    binder_.setAction(outlet::browseButton, [&folder] { folder.browseForGameFolder(); });
    // Return sends the command; leaving the field must not. The field is emptied for the
    // next one; the sent one stays in its history.
    CommandField* field = managementWindow_->commandField();
    Controls& c = app_.controls();
    CorvaneApp& app = app_;
    // The order matters: the command is read from the model for the history, then sent, and only
    // then cleared. Clearing first would hand an empty text to both. With "status" typed, the
    // history gets "status" and the model ends with an empty text, which the binder carries back
    // to the field.
    QObject::connect(field, &QLineEdit::returnPressed, field, [&app, &c, field] {
        field->remember(QString::fromStdString(c.text(outlet::rconCommandText)));
        app.shownActions().rconCommand();
        c.setText(outlet::rconCommandText, "");
    });
    for (const Outlet o : {outlet::serverName, outlet::serverLocation, outlet::adminName}) {
        binder_.setAction(o, [&main] { main.checkGeneralFields(); });
    }
    wireHelpMenu();
    wireDocumentActions();
    binder_.setAction(outlet::prefsMenuItem, [this] { shell_.showPrefs(); });
    binder_.setAction(outlet::autoUpdateCheck, [this] { shell_.setCheckForUpdatePref(); });
    binder_.setAction(outlet::serverStopTimeout, [this] { shell_.setStopTimeoutPref(); });
    binder_.setAction(outlet::consoleLogDays, [this] { shell_.setConsoleLogDaysPref(); });
    binder_.setAction(outlet::consoleLogMegabytes, [this] { shell_.setConsoleLogMegabytesPref(); });
    binder_.setAction(outlet::openLogFolderMenuItem, [this] {
        // Folder and file are read when the menu item is chosen, so a document opened after this
        // wiring is taken into account.
        openLogFolder(app_.platform(), app_.consoleLog.folder,
                      app_.controls().text(outlet::representedFile));
    });
    // Closed by the administrator: the model must not still think it is shown.
    Controls& controls = app_.controls();
    QObject::connect(prefsPanel_.get(), &QDialog::finished, &menus_,
                     [&controls] { controls.setVisible(outlet::prefsPanel, false); });
    // A number typed without Return is the one a command must see; the management
    // window's command and bots fields are no settings, so a half-typed command stays.
    std::set<QString> settingsFields;
    for (const auto& s : settingsTable()) {
        // Only kinds that are typed can have an entry still pending; the rest, such as flags, are
        // left out.
        if (s.kind == SettingKind::text || s.kind == SettingKind::number) {
            settingsFields.insert(QString::fromUtf8(s.outlet.data(), int(s.outlet.size())));
        }
    }
    // The set is captured by value because the local is gone once this function returns. With
    // nothing focused, focusWidget() is null and endEntry() does nothing; the same holds when the
    // focused widget is not one of these fields.
    menus_.beforeCommand = [this, settingsFields] {
        binder_.endEntry(QApplication::focusWidget(), settingsFields);
    };
    shell_.awakeFromNib();
    documents_ = new DocumentFrontEnd(app_, *mainWindow_, menus_);
    wireLiveControls();
    wireAttach();
}

void DesktopFrontEnd::wireLiveControls() {
    LaunchController& launch = app_.launchController();
    CorvaneApp& app = app_;
    // Every operation acts on the run the window shows: this program's own, or the one
    // attached to.
    const auto shown = [&app]() -> ManagementActions& { return app.shownActions(); };
    // shown() is asked at each click, not once at wiring, so the same button serves this program's
    // run and, after attaching, the other one. A choice in the selector only calls
    // changeMapButtonControl(); changeMap() is left to the button and the menu item.
    binder_.setAction(outlet::mapSelector, [&launch] { launch.changeMapButtonControl(); });
    binder_.setAction(outlet::mapSelectorButton, [shown] { shown().changeMap(); });
    binder_.setAction(outlet::mapMenuItem, [shown] { shown().changeMap(); });
    binder_.setAction(outlet::manQuitButton, [shown] { shown().quitGame(); });
    binder_.setAction(outlet::stopMenuItem, [shown] { shown().quitGame(); });
    binder_.setAction(outlet::kickMenuItem, [shown] { shown().manKickPlayer(); });
    binder_.setAction(outlet::banMenuItem, [shown] { shown().manBanPlayer(); });
    QLineEdit* command = managementWindow_->commandField();
    binder_.setAction(outlet::talkMenuItem, [command] { command->setFocus(); });
    binder_.setAction(outlet::playerTable, [&app] { app.playerSelectionChanged(); });
    ManagementWindow& window = *managementWindow_;
    // The buttons are usable exactly when their menu items are (the binder writes the
    // items with their signals blocked, so the model tells the buttons itself).
    Controls& controls = app_.controls();
    const auto follow = [&window, &controls] {
        window.kickButton()->setEnabled(controls.enabled(outlet::kickMenuItem));
        window.banButton()->setEnabled(controls.enabled(outlet::banMenuItem));
        window.restartButton()->setEnabled(controls.enabled(outlet::restartMenuItem));
        window.cancelRestartButton()->setEnabled(controls.enabled(outlet::cancelRestartMenuItem));
        // Reconnect differs from the four above: its button is hidden, not greyed, while its menu
        // item is disabled.
        window.reconnectButton()->setVisible(controls.enabled(outlet::reconnectMenuItem));
    };
    // Takes over the state the model already has; the listener below serves later changes.
    follow();
    // Other aspects, such as the often changing console text, are passed by. A match refreshes all
    // five buttons, so no mapping from outlet to button is needed. The returned number is kept for
    // the destructor.
    buttonListener_ = controls.addListener([follow](Outlet o, Aspect a) {
        if (a == Aspect::enabled &&
            (o == outlet::kickMenuItem || o == outlet::banMenuItem ||
             o == outlet::restartMenuItem || o == outlet::cancelRestartMenuItem ||
             o == outlet::reconnectMenuItem)) {
            follow();
        }
    });
    const auto restart = [shown] { shown().restartServer(); };
    const auto cancel = [shown] { shown().cancelRestart(); };
    binder_.setAction(outlet::restartMenuItem, restart);
    binder_.setAction(outlet::cancelRestartMenuItem, cancel);
    QObject::connect(window.restartButton(), &QPushButton::clicked, &window, restart);
    QObject::connect(window.cancelRestartButton(), &QPushButton::clicked, &window, cancel);
    QObject::connect(window.kickButton(), &QPushButton::clicked, &window,
                     [shown] { shown().manKickPlayer(); });
    QObject::connect(window.banButton(), &QPushButton::clicked, &window,
                     [shown] { shown().manBanPlayer(); });
    QObject::connect(window.botsButton(), &QPushButton::clicked, &window,
                     [shown] { shown().changeBotsAmount(); });
    AttachController& attach = app_.attach();
    QObject::connect(window.reconnectButton(), &QPushButton::clicked, &window,
                     [&attach] { attach.reconnect(); });
    // Closing the window while a server runs asks as Quit does; the shutdown hides it.
    // Attached, it detaches: the run goes on where it runs.
    window.mayClose = [&launch, &attach] {
        // Attachment is tested first, so closing the window then detaches without calling
        // quitGame(). There are three outcomes: attached, it detaches and answers false; with no
        // run in progress it answers true and the window may close; with a run of this program's
        // own it calls quitGame() and answers false.
        if (attach.attached()) {
            attach.detach();
            return false;
        }
        if (!launch.runInProgress()) return true;
        // launch.actions() is used instead of shownActions() because only this program's own run
        // can be meant at this point.
        launch.actions().quitGame();
        return false;
    };
}

void DesktopFrontEnd::wireAttach() {
    // Read once: the dialog and each later attach work with the same options, which the callback
    // below holds as its own copy.
    const SshOptions ssh = SshOptions::fromEnvironment();
    attachDialog_ = std::make_unique<AttachDialog>(app_.platform(), ssh, mainWindow_.get());
    AttachDialog* dialog = attachDialog_.get();
    AttachController& attach = app_.attach();
    binder_.setAction(outlet::attachMenuItem, [dialog] { dialog->start(); });
    Platform& platform = app_.platform();
    // Refused while this program's own run is in progress: nothing changes but the beep.
    dialog->chosen = [&attach, &platform, ssh](const AttachPlace& place, const std::string& name) {
        if (!attach.attach(attachTarget(place, name, ssh))) platform.beep();
    };
    binder_.setAction(outlet::detachMenuItem, [&attach] { attach.detach(); });
    binder_.setAction(outlet::reconnectMenuItem, [&attach] { attach.reconnect(); });
}

void DesktopFrontEnd::wireHelpMenu() {
    MainController& main = app_.mainController();
    // The update check goes through the binder by its outlet, while the other entries are QActions
    // connected directly, so setAction() plays no part in them.
    binder_.setAction(outlet::checkUpdateMenuItem, [&main] { main.checkForUpdateManually(); });
    QObject::connect(menus_.about, &QAction::triggered, &menus_, [&main] { main.showAboutBox(); });
    QObject::connect(menus_.helpIndex, &QAction::triggered, &menus_,
                     [&main] { main.launchHelpURL(); });
    QObject::connect(menus_.website, &QAction::triggered, &menus_,
                     [&main] { main.corvaneWebsite(); });
    QObject::connect(menus_.donate, &QAction::triggered, &menus_, [&main] { main.paypalDonate(); });
    // Closed by the administrator: the model must not still think it is shown.
    Controls& controls = app_.controls();
    QObject::connect(aboutBox_.get(), &QDialog::finished, &menus_,
                     [&controls] { controls.setVisible(outlet::aboutBox, false); });
}

void DesktopFrontEnd::wireDocumentActions() {
    DocController& doc = app_.docController();
    MapsEditor& maps = doc.maps();
    binder_.setAction(outlet::gameType, [&maps] { maps.selectGameType(); });
    binder_.setAction(outlet::refreshButton, [&maps] { maps.refreshMaps(); });
    binder_.setAction(outlet::addButton, [&maps] { maps.addMap(); });
    binder_.setAction(outlet::removeButton, [&maps] { maps.removeMap(); });
    binder_.setAction(outlet::upButton, [&maps] { maps.moveMapUp(); });
    binder_.setAction(outlet::downButton, [&maps] { maps.moveMapDown(); });
    binder_.setAction(outlet::defaultButton, [&maps] { maps.defaultMaps(); });

    BanListEditor& bans = doc.banList();
    binder_.setAction(outlet::addIPButton, [&bans] { bans.addIP(); });
    binder_.setAction(outlet::removeIPButton, [&bans] { bans.removeIP(); });
    // Add follows the octet fields as they are typed (after the binder has told the model).
    for (const Outlet o :
         {outlet::ipAddress1, outlet::ipAddress2, outlet::ipAddress3, outlet::ipAddress4}) {
        // A field not found in the window is skipped and gets neither the octetsEdited() call nor
        // the beep.
        if (auto* field = mainWindow_->findChild<QLineEdit*>(
                QString::fromUtf8(o.data(), static_cast<int>(o.size())))) {
            QObject::connect(field, &QLineEdit::textEdited, &menus_,
                             [&bans] { bans.octetsEdited(); });
            Platform& platform = app_.platform();
            // The refused callback belongs to OctetField; a plain line edit keeps its textEdited
            // connection and does without the beep.
            if (auto* octet = dynamic_cast<OctetField*>(field)) {
                octet->refused = [&platform] { platform.beep(); };
            }
        }
    }

    DefaultGroups& defaults = doc.defaults();
    binder_.setAction(outlet::setNetworkDefaultsButton,
                      [&defaults] { defaults.setNetworkDefaults(); });
    binder_.setAction(outlet::setServerDefaultsButton,
                      [&defaults] { defaults.setServerDefaults(); });
    binder_.setAction(outlet::setGameDefaultsButton, [&defaults] { defaults.setGameDefaults(); });
    // The other check boxes and the bots field mark the document edited through
    // DocumentFrontEnd, on the administrator's own clicks and edits only.
    binder_.setAction(outlet::enableServMess, [&defaults] { defaults.setServMessEnabled(); });
    binder_.setAction(outlet::enableAutoKick, [&defaults] { defaults.setAutoKickEnabled(); });
    binder_.setAction(outlet::isOnlineServer, [&defaults] { defaults.setOnlineServersEnabled(); });
}

}  // namespace corvane::ui
