/*
 * Builds the four settings pages as widget trees without values: what ties a widget to its setting
 * is its object name, taken from an outlet. Each build function makes a page, adds titled groups
 * to it and fills them through Form, whose calls appear on screen in the order they are made.
 * Widgets start without a parent and get one when their layout is installed, so the page owns them
 * all. The page itself is returned without a parent, for the caller to place.
 */
#include "frontends/qt/SettingsTabs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QVBoxLayout>
#include <QWidget>

#include "settings/SettingsTable.h"

namespace corvane::ui {

namespace {

// The length is passed along, so the outlet's characters need no terminating zero.
QString name(Outlet o) {
    return QString::fromUtf8(o.data(), static_cast<int>(o.size()));
}

// Adds labelled rows to one form layout. The layout belongs to the widget it is installed on, so a
// Form can be a local variable that ends while its rows live on.
class Form {
  public:
    // Joins a layout the parent already has. It must be a box layout, as page makes, because the
    // cast is not checked.
    explicit Form(QWidget* parent) : form_(new QFormLayout) {
        form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        auto* box = parent->layout();
        if (box) static_cast<QBoxLayout*>(box)->addLayout(form_);
    }
    // A group box from group has no layout yet, so the form becomes its layout. The static type of
    // the argument picks the constructor: the same box passed as a QWidget* would go to the one
    // above.
    explicit Form(QGroupBox* group) : form_(new QFormLayout(group)) {
        // Lets the fields widen with the window in every style; some styles would otherwise keep
        // them at their preferred size.
        form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    }

    QLineEdit* text(Outlet o, const QString& label, const QString& tip) {
        auto* edit = new QLineEdit;
        edit->setObjectName(name(o));
        edit->setToolTip(tip);
        // Given a text and a widget, addRow makes the label itself and sets the widget as its
        // buddy, so the label's Alt letter leads to the field.
        form_->addRow(label, edit);
        return edit;
    }

    // A number field with its slider, when the setting has one.
    void number(Outlet field, const QString& label, const QString& tip) {
        const SettingDescriptor* setting = nullptr;
        for (const auto& s : settingsTable()) {
            // The search does not stop at a match, so the last entry with this outlet counts. With
            // no match setting stays null and the row gets no slider.
            if (s.outlet == field) setting = &s;
        }
        auto* edit = new QLineEdit;
        edit->setObjectName(name(field));
        edit->setToolTip(tip);
        // Keeps the number narrow, so the slider gets the width that remains.
        edit->setMaximumWidth(90);
        auto* row = new QHBoxLayout;
        row->addWidget(edit);
        if (setting && !setting->slider.empty()) {
            auto* slider = new QSlider(Qt::Horizontal);
            slider->setObjectName(name(setting->slider));
            // Set from the descriptor before a value arrives, since a QSlider starts with 0 to 99
            // and would clip a larger one. The range bounds the slider alone; the edit accepts
            // text outside it.
            slider->setRange(setting->sliderMinimum, setting->sliderMaximum);
            slider->setToolTip(tip);
            row->addWidget(slider, 1);
        } else {
            // The stretch takes the spare width in place of the slider and holds the field at the
            // left, in line with the rows that have one.
            row->addStretch(1);
        }
        // The field of this row is a layout, so addRow sets no buddy here, unlike in text;
        // giveMnemonics gives such labels theirs.
        form_->addRow(label, row);
    }

    QCheckBox* flag(Outlet o, const QString& text, const QString& tip) {
        auto* box = new QCheckBox(text);
        box->setObjectName(name(o));
        box->setToolTip(tip);
        // The empty label puts the box in the field column, in line with the entries above and
        // below; its caption is the check box's own text.
        form_->addRow(QString(), box);
        return box;
    }

    // For rows that the helpers do not cover, such as a plain label, a text area or a field with a
    // check box beside it.
    QFormLayout* layout() const { return form_; }

  private:
    QFormLayout* form_;
};

QWidget* page() {
    auto* w = new QWidget;
    // The constructor installs the layout on the widget. group and the closing stretches cast the
    // page's layout to a box layout, so it has to remain one.
    new QVBoxLayout(w);
    return w;
}

QGroupBox* group(QWidget* parent, const QString& title) {
    auto* g = new QGroupBox(title);
    // Adding the box to the layout also makes the page its parent. The parent must have a box
    // layout, which is the case for widgets from page.
    static_cast<QBoxLayout*>(parent->layout())->addWidget(g);
    return g;
}

}  // namespace

QWidget* buildGeneralTab() {
    QWidget* w = page();
    Form identity(group(w, QObject::tr("Server and administrator")));
    identity.text(outlet::serverName, QObject::tr("Server name:"),
                  QObject::tr("The name players see in the server browser (sv_hostname)."));
    // Display only, unlike the rows around it, so it is built by hand and added through layout().
    auto* shown = new QLabel;
    shown->setObjectName(name(outlet::serverNameLabel));
    // A server name is free text: without this a name such as "<b>x</b>" could be taken for markup
    // and shown as a bold x.
    shown->setTextFormat(Qt::PlainText);
    shown->setToolTip(QObject::tr("The name as it will be announced."));
    identity.layout()->addRow(QObject::tr("Shown as:"), shown);
    identity.text(outlet::serverLocation, QObject::tr("Location:"),
                  QObject::tr("Server information \"Location\", also sent to the online list."));
    identity.text(outlet::serverHours, QObject::tr("Hours:"),
                  QObject::tr("Server information \"Hours\": when the server is up."));
    identity.text(outlet::adminName, QObject::tr("Administrator:"),
                  QObject::tr("Server information \"Admin\", also sent to the online list."));
    identity.text(outlet::adminEmail, QObject::tr("E-mail:"),
                  QObject::tr("Server information \"Admin E-Mail\"."));

    Form messages(group(w, QObject::tr("Server messages")));
    messages.flag(outlet::enableServMess, QObject::tr("Broadcast server messages"),
                  QObject::tr("Send the messages below to all players, one line at a time."));
    messages.number(outlet::servMessTime, QObject::tr("Cycle every (minutes):"),
                    QObject::tr("Minutes between two rounds of messages."));
    messages.number(outlet::servMessWait, QObject::tr("Between lines (seconds):"),
                    QObject::tr("Seconds between two message lines of one round."));
    // The messages need several lines, so this is a text area and not a row made by text.
    auto* text = new QPlainTextEdit;
    text->setObjectName(name(outlet::servMessText));
    text->setToolTip(QObject::tr("One message per line."));
    // Tab moves on to the next field, as in the rest of the page, instead of putting a tab
    // character into a message.
    text->setTabChangesFocus(true);
    // This label brings its own Alt letter, t. Texts that have one keep it when the others are
    // given theirs, so no other label on the page should claim the same letter.
    messages.layout()->addRow(QObject::tr("Message &text:"), text);
    messages.flag(
        outlet::leadMessEnabled, QObject::tr("Announce the leading and the last players"),
        QObject::tr("After every status poll, tell the players who leads and who is last."));
    // No stretch closes this page, unlike the network and game pages, so spare height goes to the
    // groups and the message text can grow.
    return w;
}

QWidget* buildNetworkTab() {
    QWidget* w = page();
    Form limits(group(w, QObject::tr("Connections")));
    // Outlets that end in Label name the number fields here, not their captions: number sets the
    // name on the line edit, and the caption gets no object name.
    limits.number(outlet::maxPlayersLabel, QObject::tr("Maximum players:"),
                  QObject::tr("Most clients at once, bots included (sv_maxclients)."));
    limits.number(outlet::maxPingLabel, QObject::tr("Maximum ping:"),
                  QObject::tr("Refuse clients with a higher ping; 0 for no limit (sv_maxPing)."));
    limits.number(outlet::minPingLabel, QObject::tr("Minimum ping:"),
                  QObject::tr("Refuse clients with a lower ping; 0 for no limit (sv_minPing)."));
    limits.number(outlet::maxReconnectLabel, QObject::tr("Reconnect limit:"),
                  QObject::tr("How often a client may reconnect (sv_reconnectlimit)."));
    limits.number(outlet::netPortLabel, QObject::tr("Network port:"),
                  QObject::tr("The UDP port the server listens on (+set net_port)."));

    Form remote(group(w, QObject::tr("Remote console")));
    // Built by hand because text adds a field alone in its row, and this one shares its row with
    // the check box.
    auto* pass = new QLineEdit;
    pass->setObjectName(name(outlet::setRconPass));
    // Matches the check box, which starts unchecked; after that only its toggling changes the
    // mode.
    pass->setEchoMode(QLineEdit::Password);
    pass->setToolTip(QObject::tr("The password for remote administration (rconPassword)."));
    auto* reveal = new QCheckBox(QObject::tr("Show"));
    // A plain name, not an outlet: the box changes only how the password is shown and stands for
    // no setting.
    reveal->setObjectName(QStringLiteral("revealRconPass"));
    reveal->setToolTip(QObject::tr("Show the password as typed instead of dots."));
    // pass is also the context of the connection, so the connection ends with the field and the
    // captured pointer is never used after it.
    QObject::connect(reveal, &QCheckBox::toggled, pass, [pass](bool on) {
        pass->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
    });
    auto* row = new QHBoxLayout;
    // The stretch factor gives the password the free width; the check box keeps its own size.
    row->addWidget(pass, 1);
    row->addWidget(reveal);
    remote.layout()->addRow(QObject::tr("Password:"), row);

    Form online(group(w, QObject::tr("Internet")));
    online.flag(outlet::isOnlineServer, QObject::tr("Internet server"),
                QObject::tr("Announce the server to the master servers (+set dedicated 2)."));
    online.flag(outlet::setGameSpy, QObject::tr("Report to GameSpy"),
                QObject::tr("Report the server to GameSpy's master server (sv_gamespy)."));
    online.flag(outlet::showInCorvaneServerList, QObject::tr("Show in the Corvane server list"),
                QObject::tr("Sign the server on with the Corvane online server list."));
    // The three master servers are plain text rows. Nothing on this page checks the host or the
    // port.
    online.text(outlet::onlineServer1, QObject::tr("Master server 1:"),
                QObject::tr("An extra master server the server announces itself to, as host or "
                            "host:port; empty for the game's own (sv_master1)."));
    online.text(outlet::onlineServer2, QObject::tr("Master server 2:"),
                QObject::tr("A second extra master server the server announces itself to; empty "
                            "for none (sv_master2)."));
    online.text(outlet::onlineServer3, QObject::tr("Master server 3:"),
                QObject::tr("A third extra master server the server announces itself to; empty for "
                            "none (sv_master3)."));
    // Takes the height left over, so the groups stay together at the top of a tall window.
    static_cast<QBoxLayout*>(w->layout())->addStretch(1);
    return w;
}

// Builds the page except for the contents of the ban group, which is handed back through
// banListBox for the caller to fill. A caller that does not need it can pass null.
QWidget* buildServerTab(QGroupBox** banListBox) {
    QWidget* w = page();
    Form timing(group(w, QObject::tr("Timing")));
    timing.number(
        outlet::joinTimeLabel, QObject::tr("Join time (seconds):"),
        QObject::tr("How long after a round starts players may still join (g_allowjointime)."));
    timing.number(outlet::respwanTimeLabel, QObject::tr("Respawn time (seconds):"),
                  QObject::tr("Seconds before a dead player respawns (g_respawnInterval)."));
    timing.number(
        outlet::spectateTimeLabel, QObject::tr("Inactive to spectator (seconds):"),
        QObject::tr(
            "Idle players become spectators after this (g_inactivity, g_inactiveSpectate)."));
    timing.number(outlet::kickTimeLabel, QObject::tr("Inactive kick (seconds):"),
                  QObject::tr("Idle players are kicked after this (g_inactiveKick)."));
    Form flood(group(w, QObject::tr("Chat flood protection")));
    flood.number(outlet::muteMessagesLabel, QObject::tr("Messages per second:"),
                 QObject::tr("Chat lines a player may send per second (sv_flood_persecond)."));
    flood.number(outlet::unmuteTimeLabel, QObject::tr("Mute time (seconds):"),
                 QObject::tr("How long a flooding player stays muted (sv_flood_waitdelay)."));
    Form rules(group(w, QObject::tr("Rules")));
    rules.flag(outlet::setDiffMapVersion, QObject::tr("Only clients with the same map versions"),
               QObject::tr("Pure server: clients must have the server's files (sv_pure)."));
    rules.flag(outlet::enableAutoKick, QObject::tr("Kick banned players automatically"),
               QObject::tr("After every status poll, kick players whose address is banned."));
    Form restarts(group(w, QObject::tr("Unattended restarts")));
    restarts.flag(outlet::restartOnCrash, QObject::tr("Restart the server after a crash"),
                  QObject::tr("When the server ends without being asked to, start it again after "
                              "a pause of 5 seconds, doubling up to a minute."));
    // The limit and the window after it work as a pair but are separate settings: each has its own
    // outlet, and nothing here compares them.
    restarts.number(outlet::restartLimit, QObject::tr("At most (restarts):"),
                    QObject::tr("Crashes and failed restarts allowed within the window below; "
                                "one more and the server is left stopped."));
    restarts.number(outlet::restartWindow, QObject::tr("Within (minutes):"),
                    QObject::tr("The span of time, in minutes, over which crashes are counted."));
    // A text row, since the value is a list of times and not one number that a slider could
    // follow.
    restarts.text(outlet::restartTimes, QObject::tr("Scheduled restarts:"),
                  QObject::tr("Local times HH:MM separated by spaces, such as 05:00 17:30. Players "
                              "are warned 10, 5 and 1 minute before; empty for none."));
    // The group gets its title and its place at the end of the page but no layout, so the caller
    // can install one of its choice.
    QGroupBox* bans = group(w, QObject::tr("Banned addresses"));
    if (banListBox) *banListBox = bans;
    return w;
}

QWidget* buildGameTab() {
    QWidget* w = page();
    Form limits(group(w, QObject::tr("Limits")));
    limits.number(outlet::fragLimitLabel, QObject::tr("Frag limit:"),
                  QObject::tr("Kills that end a match; 0 for none (fraglimit)."));
    limits.number(outlet::timeLimitLabel, QObject::tr("Time limit (minutes):"),
                  QObject::tr("Minutes a map is played; 0 for none (timelimit)."));
    limits.number(outlet::roundLimitLabel, QObject::tr("Round limit:"),
                  QObject::tr("Rounds per map in round-based games (roundlimit)."));
    limits.number(outlet::captureLimitLabel, QObject::tr("Capture limit:"),
                  QObject::tr("Captures that end a match (capturelimit)."));
    Form world(group(w, QObject::tr("Players and world")));
    world.number(outlet::gravityLabel, QObject::tr("Gravity:"),
                 QObject::tr("World gravity; the game's normal value is 800 (sv_gravity)."));
    world.number(
        outlet::botsLabel, QObject::tr("Bots:"),
        QObject::tr("The server keeps at least this many players with bots (bot_minplayers)."));
    // The two team kill rows are independent entries; the page does not require the count for a
    // kick to be above the count for a warning.
    world.number(
        outlet::teamKillWarn, QObject::tr("Team kills before a warning:"),
        QObject::tr(
            "After this many kills of team mates the server warns the player (g_teamkillwarn)."));
    world.number(
        outlet::teamKillKick, QObject::tr("Team kills before a kick:"),
        QObject::tr(
            "After this many kills of team mates the server kicks the player (g_teamkillkick)."));
    Form options(group(w, QObject::tr("Options")));
    // Outlets such as setAllowVoting name check boxes here, although they read like functions;
    // flag only uses them as object names.
    options.flag(outlet::setAllowVoting, QObject::tr("Allow voting"),
                 QObject::tr("Players may call votes (g_allowvote)."));
    options.flag(outlet::setForceBalance, QObject::tr("Force balanced teams"),
                 QObject::tr("Keep the teams of equal size (g_teamForceBalance)."));
    options.flag(outlet::setFriendlyFire, QObject::tr("Friendly fire"),
                 QObject::tr("Players can hurt their team mates (g_teamdamage)."));
    options.flag(outlet::setSpectateOwn, QObject::tr("Spectators watch their own team only"),
                 QObject::tr("Dead players and spectators can watch only their own team, so they "
                             "cannot tell the other team's positions (g_forceteamspectate)."));
    options.flag(outlet::setAllowCheating, QObject::tr("Allow cheats"),
                 QObject::tr("Enables cheat commands on the server (cheats)."));
    options.flag(
        outlet::dropHealthPack, QObject::tr("Dead players drop health packs"),
        QObject::tr(
            "A player who dies leaves a health pack that others can pick up (g_healthdrop)."));
    options.flag(outlet::enableRealism, QObject::tr("Realism mode"),
                 QObject::tr("Weapons do more damage and the screen shows less, as in the game's "
                             "realism mode (g_realismmode)."));
    // As on the network page, the stretch keeps the groups at their natural height and at the top.
    static_cast<QBoxLayout*>(w->layout())->addStretch(1);
    return w;
}

}  // namespace corvane::ui
