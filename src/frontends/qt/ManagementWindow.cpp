/*
 * Builds the window for a running server from top to bottom: status, map and player count, player
 * table, live controls, server message, console and command field. Apart from Find and Save
 * Console, which go straight to the console pane, the controls are only created here. Some can be
 * reached through the accessors, the rest by object name. The constructor relies on its order: the
 * Console menu comes from populate, the console pane must exist before its menu items are
 * connected, and the mnemonics are given once the central widget is in place.
 */
#include "frontends/qt/ManagementWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "frontends/qt/BandedScrollBars.h"
#include "frontends/qt/CommandField.h"
#include "frontends/qt/ConsolePane.h"
#include "frontends/qt/MenuActions.h"
#include "frontends/qt/Mnemonics.h"
#include "frontends/qt/Spinner.h"
#include "model/Outlets.h"
#include "run/PlayerRow.h"

namespace corvane::ui {

namespace {

QString name(Outlet o) {
    return QString::fromUtf8(o.data(), static_cast<int>(o.size()));
}

// The button starts without a parent; it gets its owner when its row joins the window's layout.
QPushButton* button(const QString& objectName, const QString& title, const QString& tip) {
    auto* b = new QPushButton(title);
    b->setObjectName(objectName);
    b->setToolTip(tip);
    return b;
}

// Plain text shows whatever is put into the label literally, even if a server name or message
// looks like HTML.
QLabel* label(Outlet o) {
    auto* l = new QLabel;
    l->setObjectName(name(o));
    l->setTextFormat(Qt::PlainText);
    return l;
}

// A label that shows nothing while it says what the label beside it says, as the map and
// the player count both do while the game starts.
class UnrepeatedLabel final : public QLabel {
  public:
    // The label beside is watched, not owned. It is read at each repaint, so it has to live as
    // long as this label can be painted.
    explicit UnrepeatedLabel(QLabel* beside) : beside_(beside) {
        setTextFormat(Qt::PlainText);
        beside->installEventFilter(this);
    }
    // An empty text never counts as a repeat. If both labels say "Starting", this one stays blank;
    // once it holds a map name and the other a player count, the texts differ and it is drawn
    // again.
    bool repeats() const { return !text().isEmpty() && text() == beside_->text(); }

  protected:
    void paintEvent(QPaintEvent* event) override {
        // Only the drawing is skipped: text() still returns the real text and the layout still
        // reserves its space.
        if (!repeats()) QLabel::paintEvent(event);
    }
    // The label beside is repainted whenever its text changes.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A change in the other label can start or end a repeat without this label's own text
        // changing, so this one must be redrawn too. Returning false lets the other label go on
        // with its own painting.
        if (watched == beside_ && event->type() == QEvent::Paint) update();
        return false;
    }

  private:
    QLabel* beside_;
};

}  // namespace

ManagementWindow::ManagementWindow(const MenuActions& menus, Platform& platform, QWidget* parent)
    : QMainWindow(parent) {
    setObjectName(name(outlet::managementWindow));
    setWindowTitle(QStringLiteral("Corvane"));  // the launch puts the server's name first
    QMenu* consoleMenu = menus.populate(menuBar());

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);

    auto* top = new QHBoxLayout;
    top->addWidget(label(outlet::manServerName), 1);
    auto* spinner = new Spinner;
    spinner->setObjectName(name(outlet::manSpinner));
    spinner->setVisible(false);
    top->addWidget(spinner);
    top->addWidget(label(outlet::manServerStatus));
    reconnect_ = button(QStringLiteral("reconnectButton"), tr("Reconnect"),
                        tr("Connect again to the run this window is attached to."));
    reconnect_->setVisible(false);
    top->addWidget(reconnect_);
    layout->addLayout(top);

    auto* mapRow = new QHBoxLayout;
    mapRow->addWidget(new QLabel(tr("Current map:")));
    // The player count is created before the map label, whose constructor needs it, but is added
    // to the row after it.
    QLabel* playerCount = label(outlet::noOfPlayers);
    auto* map = new UnrepeatedLabel(playerCount);
    map->setObjectName(name(outlet::manCurrentMap));
    mapRow->addWidget(map, 1);
    mapRow->addWidget(playerCount);
    QLabel* restarts = label(outlet::manRestartCount);
    restarts->setToolTip(
        tr("How often Corvane started the server again by itself since "
           "it was launched: after a crash, at a scheduled time or when asked."));
    mapRow->addSpacing(16);
    mapRow->addWidget(restarts);
    layout->addLayout(mapRow);

    // Each column's data is the PlayerRow column it shows, its identifier.
    auto* players = new QTableWidget(0, static_cast<int>(playerTableColumns.size()));
    players->setObjectName(name(outlet::playerTable));
    const QStringList titles{tr("Num"), tr("Name"), tr("Score"), tr("Ping"), tr("Address")};
    // The titles and playerTableColumns run in parallel: column c takes its heading from one and
    // its identifier from the other. A column added to playerTableColumns needs a title at the
    // same position, or titles[c] reads past the end of the list.
    for (int c = 0; c < players->columnCount(); ++c) {
        auto* header = new QTableWidgetItem(titles[c]);
        header->setData(Qt::UserRole,
                        QString::number(playerTableColumns[static_cast<std::size_t>(c)]));
        players->setHorizontalHeaderItem(c, header);
    }
    players->setSelectionBehavior(QAbstractItemView::SelectRows);
    players->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Each column as wide as its content (a 16-character name with its kick marker), the
    // address, last, takes the rest.
    players->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    players->horizontalHeader()->setStretchLastSection(true);
    players->verticalHeader()->setVisible(false);
    // Compact rows, so that a full server fits without scrolling on a 800-pixel screen.
    players->verticalHeader()->setDefaultSectionSize(players->fontMetrics().height() + 8);
    players->setToolTip(tr("The players on the server, refreshed at every poll."));
    paintScrollBarsInBands(players);
    // The table and the console have the same stretch and the other rows have none, so these two
    // share the spare height equally.
    layout->addWidget(players, 3);

    auto* playerRow = new QHBoxLayout;
    kick_ = button(QStringLiteral("kickButton"), tr("Kick"),
                   tr("Remove the selected player from the server."));
    ban_ = button(
        QStringLiteral("banButton"), tr("Ban"),
        tr("Add the selected player's address to the ban list. The player is kicked at the next "
           "auto-kick pass, after a status poll; with auto-kick off, not at all."));
    playerRow->addWidget(kick_);
    playerRow->addWidget(ban_);
    playerRow->addStretch(1);
    auto* botsLabel = new QLabel(tr("Bots:"));
    playerRow->addWidget(botsLabel);
    auto* botsField = new QLineEdit;
    // Outside a form nothing sets the buddy by itself, and giveMnemonics passes over a label
    // without one. Alt with the label's letter then moves the focus to this field.
    botsLabel->setBuddy(botsField);
    // Despite the outlet's name, this is the editable field and not the label in front of it.
    botsField->setObjectName(name(outlet::manSetBotsLabel));
    botsField->setMaximumWidth(60);
    botsField->setToolTip(tr("How many bots the running server keeps in the game."));
    playerRow->addWidget(botsField);
    bots_ = button(QStringLiteral("botsButton"), tr("Apply"),
                   tr("Send the number of bots to the running server."));
    playerRow->addWidget(bots_);
    layout->addLayout(playerRow);

    auto* liveRow = new QHBoxLayout;
    auto* maps = new QComboBox;
    maps->setObjectName(name(outlet::mapSelector));
    maps->setToolTip(
        tr("Choose the map to change to, then Change map. The first entry, \"select a map...\", "
           "only asks for a choice and changes nothing."));
    liveRow->addWidget(maps, 1);
    liveRow->addWidget(button(name(outlet::mapSelectorButton), tr("Change map"),
                              tr("Load the chosen map on the running server now.")));
    liveRow->addStretch(1);
    restart_ = button(QStringLiteral("restartButton"), tr("Restart server"),
                      tr("Warn the players a minute ahead, then quit the server and start it "
                         "again (at once with nobody on)."));
    cancelRestart_ = button(QStringLiteral("cancelRestartButton"), tr("Cancel restart"),
                            tr("Call off a restart that has not quit the server yet, and tell "
                               "the players."));
    liveRow->addWidget(restart_);
    liveRow->addWidget(cancelRestart_);
    liveRow->addWidget(button(name(outlet::manQuitButton), tr("Quit server"),
                              tr("Warn the players, then stop the server.")));
    layout->addLayout(liveRow);

    auto* messageRow = new QHBoxLayout;
    messageRow->addWidget(new QLabel(tr("Server message:")));
    messageRow->addWidget(label(outlet::currentServMess), 1);
    layout->addLayout(messageRow);

    console_ = new ConsolePane(platform);
    layout->addWidget(console_, 3);

    command_ = new CommandField;
    command_->setObjectName(name(outlet::rconCommandText));
    command_->setPlaceholderText(tr("Chat to all players, or /command for the server console"));
    command_->setToolTip(
        tr("Return sends the text as chat, or after a / as a console command. Up and Down "
           "recall the last commands."));
    layout->addWidget(command_);

    // The console's own commands, in this window's Console menu only, above the shared
    // Open Log Folder.
    QAction* logFolder = consoleMenu->actions().value(0);
    auto* find = new QAction(tr("&Find…"), consoleMenu);
    find->setObjectName(QStringLiteral("findConsoleMenuItem"));
    find->setShortcut(QKeySequence::Find);
    // Slots run in the order they were connected, so guard has to come before the connect to the
    // console. These actions are not children of MenuActions, so its constructor did not guard
    // them.
    menus.guard(find);
    connect(find, &QAction::triggered, console_, &ConsolePane::showFind);
    auto* save = new QAction(tr("&Save Console…"), consoleMenu);
    save->setObjectName(QStringLiteral("saveConsoleMenuItem"));
    menus.guard(save);
    connect(save, &QAction::triggered, console_, &ConsolePane::saveConsole);
    consoleMenu->insertActions(logFolder, {find, save});
    // Inserted after the two actions and directly before Open Log Folder, which gives Find, Save
    // Console, separator, Open Log Folder. Swapping the two insertions would put the separator on
    // top.
    consoleMenu->insertSeparator(logFolder);

    setCentralWidget(central);
    // Alt reaches every page, label and button of this window without clashing with the
    // menus.
    QList<QChar> menuKeys;
    // Runs after setCentralWidget, since giveMnemonics searches the children of this window and
    // would otherwise miss the whole content. The English menus take F, S, C and H, which leaves B
    // open for "Bots:".
    for (QAction* menu : menuBar()->actions()) menuKeys.append(mnemonicOf(menu->text()));
    giveMnemonics(this, menuKeys);
    resize(760, 640);
}

void ManagementWindow::closeEvent(QCloseEvent* event) {
    // Without a mayClose function the window simply closes. A refusal ignores the event, which
    // leaves the window open.
    if (mayClose && !mayClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

}  // namespace corvane::ui
