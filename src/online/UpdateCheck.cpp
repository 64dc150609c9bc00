/*
 * Fetching and reporting are separate steps: fetchPublishedVersion gets the version text over
 * HTTP, and one of the two report methods takes that result and decides what to show. Both reports
 * compare it with ownVersion_ as plain text and share offerDownload for a differing version.
 */
#include "online/UpdateCheck.h"

#include "common/Plist.h"
#include "online/SitePages.h"

namespace corvane {

std::optional<std::string> fetchPublishedVersion(HttpClient& http, const std::string& site) {
    const auto body = http.get(versionFileUrl(site));
    // Each failure becomes the same empty result, so the reports cannot tell an unreachable site
    // from an unusable reply.
    if (!body) return std::nullopt;
    const auto dict = parsePlistDictionary(*body);
    if (!dict) return std::nullopt;
    return plistDictString(dict->get(), "corvanebrk");
}

UpdateCheck::UpdateCheck(Platform& platform, std::string site, std::string ownVersion,
                         std::string ownName)
    : platform_(platform),
      site_(std::move(site)),
      ownVersion_(std::move(ownVersion)),
      ownName_(std::move(ownName)) {}

void UpdateCheck::reportManual(const std::optional<std::string>& published) {
    // Must come first, because the code below dereferences published.
    if (!published) {
        platform_.beep();
        platform_.runAlert(
            {AlertKind::updateCheckFailed, "The software server is not responding."});
        return;
    }
    // Versions are never ordered: any other text, older or newer, is offered.
    if (*published == ownVersion_) {
        platform_.runAlert({AlertKind::noUpdates, "You already have the latest version (" +
                                                      ownVersion_ + ") of " + ownName_ + "."});
        return;
    }
    offerDownload(*published);
}

void UpdateCheck::reportAutomatic(const std::optional<std::string>& published) {
    // A failed fetch stays silent here, and with own version "2.0" a published "1.9" is still
    // offered.
    if (published && *published != ownVersion_) offerDownload(*published);
}

void UpdateCheck::offerDownload(const std::string& published) {
    const int choice = platform_.runAlert(
        {AlertKind::updateFound, "Would you like to download version " + published + "?"});
    // Only answer 0 opens the page; any other answer leaves things as they are.
    if (choice == 0) platform_.openUrl(downloadPageUrl(site_));
}

}  // namespace corvane
