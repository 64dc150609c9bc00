// Any bytes as the product site's version file, through the menu's and the start-up's
// update checks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzOnline.h"
#include "online/UpdateCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    for (const int answer : {0, 1}) {
        corvane::fuzz::BytesHttpClient http(body);
        corvane::fuzz::RecordingPlatform platform;
        platform.answer = answer;
        const std::string site = "http://127.0.0.1:9";
        corvane::UpdateCheck check(platform, site, "1.0.0", "Corvane");
        check.reportManual(corvane::fetchPublishedVersion(http, site));
        check.reportAutomatic(corvane::fetchPublishedVersion(http, site));
        // One alert per manual check, at most one more for the automatic one.
        if (platform.alerts.empty() || platform.alerts.size() > 2) __builtin_trap();
        if (platform.opened.size() > 2) __builtin_trap();
        if (answer != 0 && !platform.opened.empty()) __builtin_trap();
    }
    return 0;
}
