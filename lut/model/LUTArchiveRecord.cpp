#include "lut/model/LUTArchiveRecord.h"

#include <algorithm>
#include <vector>

#include "lut/model/LUTUnicode.h"

namespace tintwell {

namespace {

// CBOR major types (RFC 8949, section 3.1).
enum Major : uint8_t { kUnsigned, kNegative, kBytes, kText, kArray, kMap, kTag, kSimple };
constexpr uint8_t kIndefinite = 31;

struct ItemHead {
    uint8_t major;
    uint8_t info;
    uint64_t argument;
};

// Reads the head of the item at `at`; false when the bytes end inside it or
// it uses one of the reserved additional-information values.
bool readHead(std::span<const uint8_t> data, size_t& at, ItemHead& head) {
    if (at >= data.size()) return false;
    const uint8_t initial = data[at++];
    head.major = initial >> 5;
    head.info = initial & 0x1f;
    head.argument = head.info; // small arguments live in the head itself
    if (head.info < 24) return true;
    if (head.info > 27) return head.info == kIndefinite;
    const size_t width = size_t(1) << (head.info - 24);
    if (data.size() - at < width) return false;
    head.argument = 0;
    for (size_t i = 0; i < width; ++i)
        head.argument = (head.argument << 8) | data[at++];
    return true;
}

// A container still waiting for items: a count for definite lengths, a
// closing break for indefinite ones.
struct OpenContainer {
    uint64_t itemsLeft;
    bool indefinite;
};

// Walks the item structure without building anything, iteratively, so that
// hostile nesting costs no stack. True for exactly one item, nested at most
// kMaximumArchiveDepth deep, whose declared lengths all fit in the bytes.
bool hasBoundedStructure(std::span<const uint8_t> data) {
    std::vector<OpenContainer> open;
    size_t at = 0;
    for (;;) {
        ItemHead head;
        if (!readHead(data, at, head)) return false;
        const uint64_t remaining = data.size() - at;
        bool opened = false;
        if (head.major == kSimple && head.info == kIndefinite) {
            if (open.empty() || !open.back().indefinite) return false; // a stray break
            open.pop_back();
        } else if (head.info == kIndefinite) {
            if (head.major < kBytes || head.major > kMap) return false;
            open.push_back({0, true});
            opened = true;
        } else if (head.major == kBytes || head.major == kText) {
            if (head.argument > remaining) return false;
            at += head.argument;
        } else if (head.major == kArray || head.major == kMap) {
            // Every item takes at least one byte.
            const uint64_t items = head.major == kMap ? 2 : 1;
            if (head.argument > remaining / items) return false;
            if (head.argument > 0) {
                open.push_back({head.argument * items, false});
                opened = true;
            }
        } else if (head.major == kTag) {
            return false; // never written by this system
        }
        if (open.size() > kMaximumArchiveDepth) return false;
        if (opened) continue;
        // One item is complete; so is every definite container it filled.
        while (!open.empty() && !open.back().indefinite && --open.back().itemsLeft == 0)
            open.pop_back();
        if (open.empty()) return at == data.size();
    }
}

bool textIsUTF8Throughout(const Dictionary& value) {
    if (value.is_string()) return isValidUTF8(value.get_ref<const std::string&>());
    if (value.is_array()) return std::all_of(value.begin(), value.end(), textIsUTF8Throughout);
    if (!value.is_object()) return true;
    for (const auto& [key, member] : value.items())
        if (!isValidUTF8(key) || !textIsUTF8Throughout(member)) return false;
    return true;
}

} // namespace

std::optional<Dictionary> archiveRecordFromBytes(std::span<const uint8_t> data) {
    if (!hasBoundedStructure(data)) return std::nullopt;
    Dictionary record;
    try {
        record = Dictionary::from_cbor(data.begin(), data.end(), true, false);
    } catch (const Dictionary::exception&) {
        return std::nullopt; // the parser throws for some malformed input
    }
    if (!record.is_object() || !textIsUTF8Throughout(record)) return std::nullopt;
    return record;
}

} // namespace tintwell
