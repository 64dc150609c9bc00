// Writing the bans of a headless run back into its document, and nothing else of it.
#pragma once

#include <string>
#include <vector>

#include "common/AtomicFile.h"

namespace corvane::headless {

// Reads the document on disk, replaces its banList and writes it back atomically; the
// other entries stay exactly as the file holds them.
WriteResult writeBanListIntoDocument(const std::string& path, const std::vector<std::string>& bans);

}  // namespace corvane::headless
