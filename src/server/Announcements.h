// The leader announcements of each poll step: who leads and who is last, as chat lines.
#pragma once

#include <string>
#include <vector>

#include "run/PlayerRow.h"

namespace corvane {

// The "say" lines to send for a table sorted highest score first: a leader line and a last
// line, each only for a group of one to three names; nothing when all scores are equal.
std::vector<std::string> announcementLines(const std::vector<PlayerRow>& table);

}  // namespace corvane
