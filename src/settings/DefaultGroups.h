// The defaults of the four setting groups (the three default buttons and New) and the
// enable rules of the server-message, auto-kick and online switches.
#pragma once

#include <functional>

#include "banlist/BanListEditor.h"
#include "model/Controls.h"
#include "settings/ServerSettings.h"

namespace corvane {

class DefaultGroups {
  public:
    // markEdited marks the document as changed; the ban list is emptied by the server
    // defaults and decides what the auto-kick rule enables.
    DefaultGroups(ServerSettings& settings, BanListEditor& banList,
                  std::function<void()> markEdited);

    void netWorkDefaults();
    void serverDefaults();
    void gameDefaults();
    void generalDefaults();

    // The three default buttons. They leave the unsaved-changes flag alone: the change
    // tracking sees their effect by comparison.
    void setNetworkDefaults() { netWorkDefaults(); }
    void setServerDefaults() { serverDefaults(); }
    void setGameDefaults() { gameDefaults(); }

    // The switches' actions: each marks the document changed, then applies its rule.
    void setServMessEnabled();
    void setAutoKickEnabled();
    void setOnlineServersEnabled();
    // The online rule alone, as a document load applies it.
    void enableOnlineServerItems();
    // All three rules for the switches as they stand, without marking the document.
    void applyEnableRules();

  private:
    void applyGroup(DefaultGroup group);
    void applyServMessRule();
    void applyAutoKickRule();

    ServerSettings& settings_;
    Controls& controls_;
    BanListEditor& banList_;
    std::function<void()> markEdited_;
};

}  // namespace corvane
