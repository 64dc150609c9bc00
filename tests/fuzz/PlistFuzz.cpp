// Any bytes as a property list: documents, preferences, list-server replies, version file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/Plist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto dict = corvane::parsePlistDictionary(bytes)) {
        (void)corvane::plistStringEntries(dict->get());
        (void)corvane::plistDictStringArray(dict->get(), "banList");
        (void)corvane::plistDictString(dict->get(), "success");
        (void)corvane::plistToXml(dict->get());
    }
    return 0;
}
