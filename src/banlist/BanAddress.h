// The rules of a banned address: the candidate built from the four octet fields, the
// addresses that are never banned, and the list's space-joined string form.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

inline constexpr std::size_t maximumBanListLength = 999;

// "%d.%d.%d.%d" of the fields' integer values, first octet first; "0.0.0.0" when any of
// them lies outside 0 to 255.
std::string banCandidate(const std::array<std::string, 4>& octetFields);

// What an octet field may hold while the administrator types: at most three digits.
bool isOctetEntry(std::string_view text);
// A complete octet: one to three digits of a value from 0 to 255.
bool isCompleteOctet(std::string_view text);
// Text pasted into an octet field that is a dotted address, whole or in part ("10.0.0.7",
// " 192.168.1.", "1.2"): its pieces, two to four entries for the fields from the pasted-into
// one on. Nothing for any other text.
std::optional<std::vector<std::string>> pastedOctets(std::string_view text);

// The loopback, any-host and broadcast addresses, which a ban must not name.
bool isRefusedBanAddress(std::string_view candidate);

// An address as a status listing writes it, in the one form bans are kept and compared in:
// an IPv4 address as written, an IPv6 address as inet_ntop writes it (its zone kept), each
// without brackets or port: "[0:0::1]:27960" gives "::1". Nothing for any other text.
std::optional<std::string> canonicalAddress(std::string_view text);

// What a ban list entry or a row's address is compared by: an IPv6 address (bare or in
// brackets, with or without a port) by its canonical form; anything else exactly as written.
std::string comparedAddress(std::string_view address);

// The entries joined by single spaces; empty for an empty list.
std::string banListString(const std::vector<std::string>& entries);

// The entries of a string form; empty pieces (leading, trailing or double spaces) are
// skipped, so an empty string form gives an empty list.
std::vector<std::string> banListFromString(std::string_view stringForm);

}  // namespace corvane
