// Any bytes as a document file, read through the same path as File > Open, and the
// contents written back and read again.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/Plist.h"
#include "document/DocumentFile.h"

namespace {

// One in-memory file for the whole run, so no input ever lands on the disk.
int documentFd() {
    static const int fd = memfd_create("corvane-fuzz-document", 0);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = documentFd();
    if (fd < 0) __builtin_trap();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        __builtin_trap();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const auto contents = corvane::readDocumentFile(path);
    if (!contents) return 0;
    // Whatever was read must write out as a list that reads back the same, less the
    // characters a document cannot hold.
    const std::string xml = corvane::documentXml(*contents);
    if (!corvane::parsePlistDictionary(xml)) __builtin_trap();
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, xml.data(), xml.size(), 0) != static_cast<ssize_t>(xml.size()))
        __builtin_trap();
    corvane::DocumentContents storable = *contents;
    std::size_t dropped = 0;
    for (auto& [key, value] : storable.strings) value = corvane::xmlStorableText(value, dropped);
    for (auto* list : {&storable.banList, &storable.selectedMaps}) {
        if (!*list) continue;
        for (auto& entry : **list) entry = corvane::xmlStorableText(entry, dropped);
    }
    if (dropped != corvane::unstorableCharacters(*contents)) __builtin_trap();
    const auto again = corvane::readDocumentFile(path);
    if (!again || again->strings != storable.strings || again->banList != storable.banList ||
        again->selectedMaps != storable.selectedMaps)
        __builtin_trap();
    return 0;
}
