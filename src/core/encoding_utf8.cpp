#include "core/encoding_utf8.h"

namespace {

// Subtracted after accumulating value * 64 + byte, by trailing-byte count;
// the arithmetic wraps modulo 2^32 for the long forms.
constexpr uint32_t kUtf8Offsets[6] = {0, 0x3080, 0xE2080, 0x3C82080, 0xFA082080u, 0x82082080u};

}  // namespace

int Utf8TrailingCount(uint8_t lead) {
    if (lead < 0xC0) return 0;
    if (lead < 0xE0) return 1;
    if (lead < 0xF0) return 2;
    if (lead < 0xF8) return 3;
    if (lead < 0xFC) return 4;
    return 5;
}

uint32_t DecodeUtf8Char(const char* s, size_t* pos) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s) + *pos;
    int want = Utf8TrailingCount(p[0]);
    uint32_t value = p[0];
    int taken = 0;
    // A NUL is no continuation byte, so this never reads past the terminator.
    while (taken < want && IsUtf8Continuation(p[taken + 1])) {
        value = value * 64 + p[taken + 1];
        ++taken;
    }
    *pos += 1 + static_cast<size_t>(taken);
    return value - kUtf8Offsets[taken];
}

uint32_t DecodeUtf8CharN(const char* s, size_t* pos, size_t len) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s) + *pos;
    size_t room = len - *pos - 1;
    int want = Utf8TrailingCount(p[0]);
    uint32_t value = p[0];
    int taken = 0;
    while (taken < want && static_cast<size_t>(taken) < room && IsUtf8Continuation(p[taken + 1])) {
        value = value * 64 + p[taken + 1];
        ++taken;
    }
    *pos += 1 + static_cast<size_t>(taken);
    return value - kUtf8Offsets[taken];
}
