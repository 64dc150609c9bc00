/*
 * Bounds the nesting of property-list data before libplist parses it. Data that begins with
 * "bplist" has its object graph walked from the top object, with limits on depth and on visited
 * nodes; anything else is scanned as text for container tags. Neither path builds values, and the
 * first broken limit or bad reference ends the check with false.
 */
#include "common/PlistShape.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace corvane {

namespace {

// Counts open containers; self-closing ones ("<array/>") and closing tags do not nest.
bool xmlShapeIsSafe(std::string_view data) {
    int depth = 0;
    for (std::size_t i = data.find('<'); i != std::string_view::npos; i = data.find('<', i + 1)) {
        const std::string_view rest = data.substr(i + 1);
        const bool closing = rest.starts_with("/array") || rest.starts_with("/dict");
        const bool opening = rest.starts_with("array") || rest.starts_with("dict");
        if (closing) {
            --depth;
        } else if (opening) {
            const std::size_t end = data.find('>', i);
            // In "<dict/>" the character before ">" is a slash, so the depth stays as it is.
            if (end != std::string_view::npos && data[end - 1] == '/') continue;
            if (++depth > maxPlistDepth) return false;
        }
    }
    return true;
}

// Walks a binary property list by its trailer, its offset table and the references inside
// containers, reading in place from the caller's data, which must outlive it.
class BinaryPlist {
  public:
    explicit BinaryPlist(std::string_view data) : data_(data) {}

    bool shapeIsSafe() {
        // The smallest input has 8 bytes of header and 32 of trailer.
        if (data_.size() < 8 + 32) return false;
        const std::size_t trailer = data_.size() - 32;
        offsetSize_ = byte(trailer + 6);
        refSize_ = byte(trailer + 7);
        const auto objects = number(trailer + 8, 8);
        const auto top = number(trailer + 16, 8);
        const auto table = number(trailer + 24, 8);
        // The size checks come before the division that relies on them. The offset table must end
        // before the trailer: with the trailer at 100, the table at 90 and 2-byte offsets, at most
        // 5 objects fit.
        if (!objects || !top || !table || offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 ||
            refSize_ > 8 || *top >= *objects || *table >= trailer ||
            *objects > (trailer - *table) / offsetSize_) {
            return false;
        }
        objects_ = *objects;
        table_ = static_cast<std::size_t>(*table);

        // An explicit stack keeps nesting in the input off the call stack. Visited objects are not
        // remembered: a container that refers to itself goes deeper until the depth limit stops
        // it, and a shared object counts once per reference.
        std::vector<std::pair<std::uint64_t, int>> pending{{*top, 1}};
        std::size_t nodes = 0;
        while (!pending.empty()) {
            const auto [object, depth] = pending.back();
            pending.pop_back();
            if (++nodes > maxBinaryPlistNodes || depth > maxPlistDepth) return false;
            if (!pushChildren(object, depth, pending)) return false;
        }
        return true;
    }

  private:
    unsigned byte(std::size_t at) const { return static_cast<unsigned char>(data_[at]); }

    std::optional<std::uint64_t> number(std::size_t at, std::size_t size) const {
        // Written as a subtraction so that a huge size cannot overflow the sum. The bytes are read
        // big-endian.
        if (at > data_.size() || size > data_.size() - at) return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t k = 0; k < size; ++k) value = (value << 8) | byte(at + k);
        return value;
    }

    bool pushChildren(std::uint64_t object, int depth,
                      std::vector<std::pair<std::uint64_t, int>>& pending) const {
        if (object >= objects_) return false;
        const auto offset =
            number(table_ + static_cast<std::size_t>(object) * offsetSize_, offsetSize_);
        // Objects lie before the offset table, so the marker byte read next is within the data.
        if (!offset || *offset >= table_) return false;
        std::size_t at = static_cast<std::size_t>(*offset);
        const unsigned marker = byte(at++);
        const unsigned type = marker >> 4;
        if (type != 0xA && type != 0xC && type != 0xD) return true;  // not a container
        std::uint64_t count = marker & 0x0F;
        // A low half of 15 means the count follows as an integer object, whose low two bits give
        // its width as a power of two: 0x11 announces 2 bytes.
        if (count == 0x0F) {
            if (at >= data_.size() || (byte(at) >> 4) != 0x1) return false;
            const std::size_t size = std::size_t{1} << (byte(at) & 0x03);
            const auto extended = number(at + 1, size);
            if (!extended) return false;
            count = *extended;
            at += 1 + size;
        }
        if (type == 0xD) count *= 2;  // keys, then values
        // Every reference must fit in the bytes left: 10 bytes with 2-byte references allow 5.
        // This is why number() in the loop below can be dereferenced unchecked.
        if (count > (data_.size() - at) / refSize_) return false;
        for (std::uint64_t k = 0; k < count; ++k) {
            // Limits the stack as it grows, since one wide container could fill it before the node
            // count is checked again.
            if (pending.size() > maxBinaryPlistNodes) return false;
            pending.emplace_back(*number(at + static_cast<std::size_t>(k) * refSize_, refSize_),
                                 depth + 1);
        }
        return true;
    }

    std::string_view data_;
    std::size_t offsetSize_ = 0, refSize_ = 0, table_ = 0;
    std::uint64_t objects_ = 0;
};

}  // namespace

bool plistShapeIsSafe(std::string_view data) {
    if (data.starts_with("bplist")) return BinaryPlist(data).shapeIsSafe();
    return xmlShapeIsSafe(data);
}

}  // namespace corvane
