// Sign-on and sign-off with the online server list: the request, the console report and
// the serverID preference the list hands out.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/PreferenceStore.h"
#include "model/Controls.h"
#include "online/HttpClient.h"
#include "settings/ServerSettings.h"

namespace corvane {

inline constexpr std::string_view serverIdPreference = "serverID";

// Path and query of a request, each value escaped on its own; mode is "signon" or "signoff".
std::string masterListRequest(std::string_view mode, std::string_view serverId,
                              const ServerSettings& settings);

class MasterList {
  public:
    using AppendToConsole = std::function<void(std::string_view)>;

    // Without appendToConsole the reports go to the end of the console view theText.
    MasterList(Controls& controls, PreferenceStore& preferences, HttpClient& http,
               AppendToConsole appendToConsole = {});

    // Both block until the reply arrives or the request fails; they report only through
    // the console and serverID.
    void corvaneServerSignOn();
    void corvaneServerSignOff();

  private:
    void request(std::string_view mode);

    ServerSettings settings_;
    PreferenceStore& preferences_;
    HttpClient& http_;
    AppendToConsole append_;
};

}  // namespace corvane
