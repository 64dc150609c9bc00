#include "banlist/BanAddress.h"

#include "common/IntegerValue.h"
#include "common/Text.h"

namespace corvane {

std::string banCandidate(const std::array<std::string, 4>& octetFields) {
    std::string candidate;
    for (const std::string& field : octetFields) {
        const int octet = integerValue(field);
        if (octet < 0 || octet > 255) return "0.0.0.0";
        if (!candidate.empty()) candidate += '.';
        candidate += std::to_string(octet);
    }
    return candidate;
}

bool isRefusedBanAddress(std::string_view candidate) {
    return candidate == "127.0.0.1" || candidate == "0.0.0.0" || candidate == "255.255.255.255";
}

std::string banListString(const std::vector<std::string>& entries) {
    return join(entries, " ");
}

std::vector<std::string> banListFromString(std::string_view stringForm) {
    return splitWords(stringForm);
}

}  // namespace corvane
