/*
 * Each request gets the same stored body, and each alert is recorded, then answered with one
 * preset button index or 0.
 */
#include "FuzzOnline.h"

namespace corvane::fuzz {

std::optional<std::string> BytesHttpClient::get(const std::string& url) {
    urls.push_back(url);
    return body_;
}

int RecordingPlatform::runAlert(const AlertRequest& alert) {
    if (alert.buttons.empty() || alert.buttons.size() > 3) __builtin_trap();
    alerts.push_back(alert);
    return answer < static_cast<int>(alert.buttons.size()) ? answer : 0;
}

}  // namespace corvane::fuzz
