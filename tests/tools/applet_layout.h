// A small reader of the applet byte layout, written from the format for the
// builder's tests (independent of the builder and of the player's reader).
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include <zlib.h>

namespace applet_layout {

struct Cursor {
    const std::string& b;
    size_t pos = 0;

    explicit Cursor(const std::string& bytes, size_t at = 0) : b(bytes), pos(at) {}
    void Need(size_t n) const {
        if (pos + n > b.size()) throw std::out_of_range("applet data ends early");
    }
    uint32_t U8() { Need(1); return static_cast<uint8_t>(b[pos++]); }
    uint32_t BE16() { uint32_t v = U8() << 8; return v | U8(); }
    uint32_t BE32() { uint32_t v = BE16() << 16; return v | BE16(); }
    int32_t I32() { return static_cast<int32_t>(BE32()); }
    int16_t I16() { return static_cast<int16_t>(BE16()); }
    std::string Bytes(size_t n) { Need(n); std::string s = b.substr(pos, n); pos += n; return s; }
    std::string ZString() {
        size_t end = b.find('\0', pos);
        if (end == std::string::npos) throw std::out_of_range("unterminated string");
        std::string s = b.substr(pos, end - pos);
        pos = end + 1;
        return s;
    }
    std::string Short() { return Bytes(BE16()); }
    double Double() {
        uint64_t bits = static_cast<uint64_t>(BE32()) << 32;
        bits |= BE32();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    bool AtEnd() const { return pos >= b.size(); }
};

struct Ver {
    int major = 0, minor = 0;
    bool AtLeast(int ma, int mi) const { return major > ma || (major == ma && minor >= mi); }
};

// Inflates the zlib stream of a packed stream at `at` (behind its 8-byte
// head); `consumed` receives the packed stream's full length.
inline std::string Inflate(const std::string& b, size_t at, size_t* consumed) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw std::runtime_error("inflateInit");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(b.data() + at + 8));
    z.avail_in = static_cast<uInt>(b.size() - at - 8);
    std::string out;
    char buf[4096];
    int rc;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
    } while (rc == Z_OK);
    size_t taken = z.total_in;
    inflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("bad zlib stream");
    if (consumed) *consumed = taken + 8;
    return out;
}

}  // namespace applet_layout
