/*
 * Builds the management window in its constructor, row by row in one vertical layout, and decides
 * in closeEvent() whether it may close. Widgets that show or take server data carry their outlet
 * as object name, which is how they can be found from outside. The constructor fills in titles and
 * fixed texts only; names, players and console output start empty.
 */
#include "ui/ManagementWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/Outlets.h"
#include "server/PlayerRow.h"
#include "ui/MenuActions.h"

namespace corvane::ui {

namespace {

QString name(Outlet o) {
    // The size is passed along, so the outlet's text needs no terminating null.
    return QString::fromUtf8(o.data(), static_cast<int>(o.size()));
}

QPushButton* button(Outlet o, const QString& title) {
    auto* b = new QPushButton(title);
    // Kick, Ban and Apply pass an empty outlet and stay unnamed; they are reached through member
    // pointers instead.
    if (!o.empty()) b->setObjectName(name(o));
    return b;
}

QLabel* label(Outlet o) {
    auto* l = new QLabel;
    l->setObjectName(name(o));
    // QLabel would otherwise detect rich text by itself, and a server name such as "<b>x</b>"
    // would appear in bold rather than as written.
    l->setTextFormat(Qt::PlainText);
    return l;
}

}  // namespace

ManagementWindow::ManagementWindow(const MenuActions& menus, QWidget* parent)
    : QMainWindow(parent) {
    setObjectName(name(outlet::managementWindow));
    setWindowTitle(tr("Server management"));
    menus.populate(menuBar());

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);

    auto* top = new QHBoxLayout;
    // The stretch of 1 gives the name the spare width and pushes the spinner and status to the
    // right.
    top->addWidget(label(outlet::manServerName), 1);
    auto* spinner = new QProgressBar;
    spinner->setObjectName(name(outlet::manSpinner));
    spinner->setRange(0, 0);  // busy
    spinner->setMaximumWidth(60);
    spinner->setTextVisible(false);
    // A hidden widget takes no room in the layout, so the status label moves over when the spinner
    // appears.
    spinner->setVisible(false);
    top->addWidget(spinner);
    top->addWidget(label(outlet::manServerStatus));
    layout->addLayout(top);

    auto* mapRow = new QHBoxLayout;
    mapRow->addWidget(new QLabel(tr("Current map:")));
    mapRow->addWidget(label(outlet::manCurrentMap), 1);
    mapRow->addWidget(label(outlet::noOfPlayers));
    layout->addLayout(mapRow);

    // Each column's data is the PlayerRow column it shows, its identifier.
    auto* players = new QTableWidget(0, static_cast<int>(playerTableColumns.size()));
    players->setObjectName(name(outlet::playerTable));
    // Titles are matched to playerTableColumns by position, so both need the same order, and a
    // column added there needs a title here.
    const QStringList titles{tr("Num"), tr("Name"), tr("Score"), tr("Ping"), tr("Address")};
    for (int c = 0; c < players->columnCount(); ++c) {
        auto* header = new QTableWidgetItem(titles[c]);
        // The identifier travels with the header item, so a reader of the table need not depend on
        // the translated title.
        header->setData(Qt::UserRole,
                        QString::number(playerTableColumns[static_cast<std::size_t>(c)]));
        players->setHorizontalHeaderItem(c, header);
    }
    players->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Cells only display the players; a double click must not open an editor.
    players->setEditTriggers(QAbstractItemView::NoEditTriggers);
    players->horizontalHeader()->setStretchLastSection(true);
    players->verticalHeader()->setVisible(false);
    layout->addWidget(players, 2);

    auto* playerRow = new QHBoxLayout;
    kick_ = button({}, tr("Kick"));
    ban_ = button({}, tr("Ban"));
    playerRow->addWidget(kick_);
    playerRow->addWidget(ban_);
    playerRow->addStretch(1);
    playerRow->addWidget(new QLabel(tr("Bots:")));
    auto* botsField = new QLineEdit;
    botsField->setObjectName(name(outlet::manSetBotsLabel));
    botsField->setMaximumWidth(60);
    playerRow->addWidget(botsField);
    bots_ = button({}, tr("Apply"));
    playerRow->addWidget(bots_);
    layout->addLayout(playerRow);

    auto* liveRow = new QHBoxLayout;
    auto* maps = new QComboBox;
    maps->setObjectName(name(outlet::mapSelector));
    liveRow->addWidget(maps, 1);
    liveRow->addWidget(button(outlet::mapSelectorButton, tr("Change map")));
    // Shares the spare width equally with the map list and keeps the quit button at the right
    // edge, away from the map change.
    liveRow->addStretch(1);
    liveRow->addWidget(button(outlet::manQuitButton, tr("Quit server")));
    layout->addLayout(liveRow);

    auto* messageRow = new QHBoxLayout;
    messageRow->addWidget(new QLabel(tr("Server message:")));
    messageRow->addWidget(label(outlet::currentServMess), 1);
    layout->addLayout(messageRow);

    auto* console = new QPlainTextEdit;
    console->setObjectName(name(outlet::theText));
    console->setReadOnly(true);
    // A fixed-width font without wrapping keeps column-aligned console output, such as a player
    // table, lined up; long lines scroll sideways.
    console->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    console->setLineWrapMode(QPlainTextEdit::NoWrap);
    // With 2 for the player table and 3 here, extra height is shared 2 to 3.
    layout->addWidget(console, 3);

    command_ = new QLineEdit;
    command_->setObjectName(name(outlet::rconCommandText));
    command_->setPlaceholderText(tr("Chat to all players, or /command for the server console"));
    layout->addWidget(command_);

    // The window takes ownership of the central widget and, through it, of the widgets placed in
    // the layouts, so nothing is deleted by hand.
    setCentralWidget(central);
    resize(760, 640);
}

void ManagementWindow::closeEvent(QCloseEvent* event) {
    // With no mayClose set, the window closes freely. When it returns false, the ignored event
    // leaves the window open.
    if (mayClose && !mayClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

}  // namespace corvane::ui
