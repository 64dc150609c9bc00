/*
 * Builds the sign-on or sign-off query from the server settings, sends it and turns the reply into
 * one of three console notices. Both public calls go through request(), which differs by mode only
 * in the query and in whether a new ID is stored. The serverID preference links the calls: it is
 * read before each request and may be replaced or cleared by the reply.
 */
#include "online/MasterList.h"

#include <optional>

#include "common/Plist.h"
#include "common/WebAddresses.h"
#include "online/QueryEscape.h"

namespace corvane {

namespace {

constexpr std::string_view connectingNotice = "\nConnecting to the main Corvane server... ";
constexpr std::string_view noReplyNotice = "no reply from the server!\n\n";
// Spelled as the program has always printed it.
constexpr std::string_view acceptedNotice = "succesful!\n\n";
constexpr std::string_view refusedNotice = "failed!\n\n";

}  // namespace

std::string masterListRequest(std::string_view mode, std::string_view serverId,
                              const ServerSettings& settings) {
    std::string path = "/corvaneservers/submit.php?mode=";
    // The mode goes in unescaped, so callers must pass plain query text; the settings below are
    // escaped, and a serverName of "A&B" is sent as "A%26B".
    path += mode;
    path += "&id=" + escapeQueryValue(serverId);
    path += "&hostname=" + escapeQueryValue(settings.text("serverName"));
    path += "&adminname=" + escapeQueryValue(settings.text("adminName"));
    path += "&gametype=corvanebrk";
    path += "&location=" + escapeQueryValue(settings.text("serverLocation"));
    path += "&netport=" + std::to_string(settings.integer("netPortLabel"));
    return path;
}

MasterList::MasterList(Controls& controls, PreferenceStore& preferences, HttpClient& http,
                       AppendToConsole appendToConsole)
    : settings_(controls),
      preferences_(preferences),
      http_(http),
      append_(std::move(appendToConsole)) {
    // An empty std::function would throw when called, so the fallback is set here; it holds
    // controls by reference, which must therefore outlive this object.
    if (!append_) {
        append_ = [&controls](std::string_view text) {
            controls.appendText(outlet::theText, text);
        };
    }
}

void MasterList::corvaneServerSignOn() {
    request("signon");
}

void MasterList::corvaneServerSignOff() {
    request("signoff");
}

void MasterList::request(std::string_view mode) {
    append_(connectingNotice);
    const std::string id = preferences_.get(serverIdPreference).value_or("");
    const auto body = http_.get(masterListAddress() + masterListRequest(mode, id, settings_));
    const auto reply = body ? parsePlistDictionary(*body) : std::nullopt;
    // No body, no dictionary or no "success" key all end here with serverID untouched, so an
    // outage does not lose the ID.
    if (!reply || !plist_dict_get_item(reply->get(), "success")) {
        append_(noReplyNotice);
        return;
    }
    if (plistDictString(reply->get(), "success") == "yes") {
        // An accepted sign-on without an ID keeps the one the list knows us by.
        if (mode == "signon") {
            if (auto newId = plistDictString(reply->get(), "id")) {
                preferences_.set(serverIdPreference, std::move(*newId));
            }
        }
        append_(acceptedNotice);
        return;
    }
    // Any "success" other than "yes" clears the ID in either mode, so the next request sends an
    // empty id.
    preferences_.set(serverIdPreference, "");
    append_(refusedNotice);
}

}  // namespace corvane
