// Asks the product web site whether another version of Corvane is published and offers
// its download page.
#pragma once

#include <optional>
#include <string>

#include "common/Platform.h"
#include "online/HttpClient.h"

namespace corvane {

// The text under "corvanebrk" in the version file; nothing when the site does not answer,
// the reply is no dictionary or the key holds no text.
std::optional<std::string> fetchPublishedVersion(HttpClient& http, const std::string& site);

class UpdateCheck {
  public:
    UpdateCheck(Platform& platform, std::string site, std::string ownVersion, std::string ownName);

    // What each check shows once the version was fetched (on another thread, say): the
    // menu's reports every outcome, the start-up's speaks only when another version is
    // published.
    void reportManual(const std::optional<std::string>& published);
    void reportAutomatic(const std::optional<std::string>& published);

  private:
    void offerDownload(const std::string& published);

    Platform& platform_;
    std::string site_, ownVersion_, ownName_;
};

}  // namespace corvane
