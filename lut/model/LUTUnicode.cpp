/*
 * Checks text bytes: both functions scan with skipASCII, which jumps over plain bytes eight at a
 * time, and isValidUTF8 then decodes each multi-byte sequence from its lead byte and checks its
 * continuation bytes and the code point they make.
 */
#include "lut/model/LUTUnicode.h"

#include <cstdint>
#include <cstring>

namespace tintwell {

namespace {

// Index of the first byte of `text` at or after `i` with the high bit set, or
// the size; eight bytes at a time.
size_t skipASCII(std::string_view text, size_t i) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    while (i + 8 <= text.size()) {
        uint64_t block;
        std::memcpy(&block, s + i, 8);
        // The mask holds the top bit of every byte, so one non-ASCII byte ends the fast loop and
        // the byte loop below finds which it is.
        if (block & 0x8080808080808080ull) break;
        i += 8;
    }
    while (i < text.size() && s[i] < 0x80)
        ++i;
    return i;
}

} // namespace

bool isASCII(std::string_view text) {
    return skipASCII(text, 0) == text.size();
}

bool isValidUTF8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    // Example: "a\xC3\xA9" stops at 1; 0xC3 gives length 2 and code 3, then 0xA9 adds 0x29, giving
    // (3 << 6) | 0x29 = 0xE9, which passes.
    while ((i = skipASCII(text, i)) < n) {
        const unsigned char c = s[i];
        size_t length;
        uint32_t code;
        if ((c & 0xE0) == 0xC0)
            length = 2, code = c & 0x1F;
        else if ((c & 0xF0) == 0xE0)
            length = 3, code = c & 0x0F;
        else if ((c & 0xF8) == 0xF0)
            length = 4, code = c & 0x07;
        else
            return false;
        if (i + length > n) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        // The minimums refuse overlong forms, such as 0xC0 0x80 decoding to 0; surrogates and
        // values past 0x10FFFF are not Unicode scalar values.
        static const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < minimum[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

} // namespace tintwell
