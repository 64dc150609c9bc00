// Any bytes as the online server list's reply to a sign-on and a sign-off.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzOnline.h"
#include "common/PreferenceStore.h"
#include "model/Controls.h"
#include "online/MasterList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    corvane::Controls controls;
    corvane::MemoryPreferenceStore preferences;
    preferences.set(corvane::serverIdPreference, "known-id");
    corvane::fuzz::BytesHttpClient http(std::string(reinterpret_cast<const char*>(data), size));
    std::string console;
    corvane::MasterList list(controls, preferences, http,
                             [&console](std::string_view text) { console += text; });
    list.corvaneServerSignOn();
    list.corvaneServerSignOff();
    if (http.urls.size() != 2) __builtin_trap();
    // Each request reports its outcome in a bounded line, whatever the reply held.
    if (console.size() > 200) __builtin_trap();
    // The serverID must stay a plain string; a reply cannot smuggle in a NUL.
    const auto id = preferences.get(corvane::serverIdPreference);
    if (!id || id->find('\0') != std::string::npos) __builtin_trap();
    return 0;
}
