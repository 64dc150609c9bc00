/*
 * Puts groups of settings back to their defaults and keeps dependent controls enabled or disabled
 * to match their switches. The defaults methods write the group's values first and then run the
 * enable rule that goes with the group, if it has one. The methods for a changed switch call
 * markEdited_ and then run the same rule; the defaults methods do not call it themselves.
 */
#include "settings/DefaultGroups.h"

#include "banlist/BanAddress.h"

namespace corvane {

DefaultGroups::DefaultGroups(ServerSettings& settings, BanListEditor& banList,
                             std::function<void()> markEdited)
    : settings_(settings),
      controls_(settings.controls()),
      banList_(banList),
      markEdited_(std::move(markEdited)) {}

void DefaultGroups::applyGroup(DefaultGroup group) {
    for (const auto& s : settingsTable()) {
        // The ban list, the only list of a group, is emptied by its own editor.
        if (s.group == group && s.kind != SettingKind::list) {
            settings_.setFromText(s, defaultText(s));
        }
    }
}

void DefaultGroups::netWorkDefaults() {
    applyGroup(DefaultGroup::network);
    enableOnlineServerItems();
}

void DefaultGroups::serverDefaults() {
    applyGroup(DefaultGroup::server);
    // Emptied before the auto-kick rule runs, because that rule reads the list's size for the
    // remove button.
    banList_.clear();
    // Empty, not "0": an address nobody typed is never banned by one click on Add.
    for (const Outlet o :
         {outlet::ipAddress1, outlet::ipAddress2, outlet::ipAddress3, outlet::ipAddress4}) {
        controls_.setText(o, "");
    }
    applyAutoKickRule();
}

void DefaultGroups::gameDefaults() {
    applyGroup(DefaultGroup::game);
}

void DefaultGroups::generalDefaults() {
    applyGroup(DefaultGroup::general);
    // Copied after the group is applied, so the label does not keep the name from before the
    // reset.
    controls_.setText(outlet::serverNameLabel, controls_.text(outlet::serverName));
    applyServMessRule();
}

void DefaultGroups::setServMessEnabled() {
    markEdited_();
    applyServMessRule();
}

void DefaultGroups::setAutoKickEnabled() {
    markEdited_();
    applyAutoKickRule();
}

void DefaultGroups::setOnlineServersEnabled() {
    markEdited_();
    enableOnlineServerItems();
}

void DefaultGroups::enableOnlineServerItems() {
    for (const Outlet o : {outlet::onlineServer1, outlet::onlineServer2, outlet::onlineServer3}) {
        // These three stay disabled whatever the switch says; only the two controls below follow
        // it.
        controls_.setEnabled(o, false);
    }
    const bool on = controls_.integer(outlet::isOnlineServer) == 1;
    controls_.setEnabled(outlet::setGameSpy, on);
    controls_.setEnabled(outlet::showInCorvaneServerList, on);
}

// Brings the dependent controls into line with the current switches without marking anything as
// edited.
void DefaultGroups::applyEnableRules() {
    applyServMessRule();
    applyAutoKickRule();
    enableOnlineServerItems();
}

void DefaultGroups::applyServMessRule() {
    const bool on = controls_.integer(outlet::enableServMess) == 1;
    for (const Outlet o : {outlet::servMessTime, outlet::servMessWait, outlet::servMessText}) {
        controls_.setEnabled(o, on);
    }
}

void DefaultGroups::applyAutoKickRule() {
    const bool on = controls_.integer(outlet::enableAutoKick) == 1;
    banList_.updateAddButton();
    // Removing needs both the switch on and an address in the list; with an empty list the button
    // stays disabled.
    controls_.setEnabled(outlet::removeIPButton, on && banList_.size() > 0);
    for (const Outlet o :
         {outlet::ipAddress1, outlet::ipAddress2, outlet::ipAddress3, outlet::ipAddress4}) {
        controls_.setEnabled(o, on);
    }
}

}  // namespace corvane
