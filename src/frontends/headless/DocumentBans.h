// Writing the bans of a headless run back into its document, and nothing else of it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/AtomicFile.h"

namespace corvane::headless {

// Reads the document on disk, replaces its banList and writes it back atomically; the
// other entries stay exactly as the file holds them, less the characters a document cannot
// hold, whose number goes to dropped.
WriteResult writeBanListIntoDocument(const std::string& path, const std::vector<std::string>& bans,
                                     std::size_t& dropped);

}  // namespace corvane::headless
