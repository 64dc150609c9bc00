/*
 * Replaces the bans of a document on disk by reading the file, swapping that one entry and writing
 * the contents back.
 */
#include "frontends/headless/DocumentBans.h"

#include "document/DocumentFile.h"

namespace corvane::headless {

WriteResult writeBanListIntoDocument(const std::string& path, const std::vector<std::string>& bans,
                                     std::size_t& dropped) {
    auto contents = readDocumentFile(path);
    // On this path dropped keeps whatever the caller put in it.
    if (!contents) return {false, "the document can no longer be read"};
    contents->banList = bans;
    dropped = unstorableCharacters(*contents);
    return writeDocumentFile(path, *contents);
}

}  // namespace corvane::headless
