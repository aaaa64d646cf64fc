/*
 * Computes MD5 digests from input fed in pieces of any length. MD5Init comes first, then MD5Update
 * once per piece, then MD5Final or FinishMD5Text. MD5Update gathers bytes in the context's buffer
 * until a 64-byte block is complete, and MD5Transform mixes each block into the four state words.
 * The fill level of the buffer is derived from the bit count, so the two must change together.
 */
#include "libs/dos/md5.h"

#include <cstring>

namespace {

// n must lie between 1 and 31, since a shift by 32 is undefined; the steps use 4 to 23.
inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Assembling single bytes makes the result independent of the host's byte order and lets p be
// unaligned: 78 56 34 12 gives 0x12345678.
inline uint32_t LoadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void StoreLE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// The four auxiliary functions of the rounds.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return y ^ (z & (x ^ y)); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// Reads the local array x by name. The calls rotate the four variables from step to step, so four
// steps replace each of them once.
#define MD5_STEP(f, a, b, c, d, k, s, t) a = b + RotateLeft(a + f(b, c, d) + x[k] + t, s)

void MD5Transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLE32(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    MD5_STEP(F, a, b, c, d, 0, 7, 0xd76aa478);
    MD5_STEP(F, d, a, b, c, 1, 12, 0xe8c7b756);
    MD5_STEP(F, c, d, a, b, 2, 17, 0x242070db);
    MD5_STEP(F, b, c, d, a, 3, 22, 0xc1bdceee);
    MD5_STEP(F, a, b, c, d, 4, 7, 0xf57c0faf);
    MD5_STEP(F, d, a, b, c, 5, 12, 0x4787c62a);
    MD5_STEP(F, c, d, a, b, 6, 17, 0xa8304613);
    MD5_STEP(F, b, c, d, a, 7, 22, 0xfd469501);
    MD5_STEP(F, a, b, c, d, 8, 7, 0x698098d8);
    MD5_STEP(F, d, a, b, c, 9, 12, 0x8b44f7af);
    MD5_STEP(F, c, d, a, b, 10, 17, 0xffff5bb1);
    MD5_STEP(F, b, c, d, a, 11, 22, 0x895cd7be);
    MD5_STEP(F, a, b, c, d, 12, 7, 0x6b901122);
    MD5_STEP(F, d, a, b, c, 13, 12, 0xfd987193);
    MD5_STEP(F, c, d, a, b, 14, 17, 0xa679438e);
    MD5_STEP(F, b, c, d, a, 15, 22, 0x49b40821);

    // The word index now starts at 1 and advances by 5 modulo 16: 1, 6, 11, 0 and so on. Each
    // round still uses all 16 words once.
    MD5_STEP(G, a, b, c, d, 1, 5, 0xf61e2562);
    MD5_STEP(G, d, a, b, c, 6, 9, 0xc040b340);
    MD5_STEP(G, c, d, a, b, 11, 14, 0x265e5a51);
    MD5_STEP(G, b, c, d, a, 0, 20, 0xe9b6c7aa);
    MD5_STEP(G, a, b, c, d, 5, 5, 0xd62f105d);
    MD5_STEP(G, d, a, b, c, 10, 9, 0x02441453);
    MD5_STEP(G, c, d, a, b, 15, 14, 0xd8a1e681);
    MD5_STEP(G, b, c, d, a, 4, 20, 0xe7d3fbc8);
    MD5_STEP(G, a, b, c, d, 9, 5, 0x21e1cde6);
    MD5_STEP(G, d, a, b, c, 14, 9, 0xc33707d6);
    MD5_STEP(G, c, d, a, b, 3, 14, 0xf4d50d87);
    MD5_STEP(G, b, c, d, a, 8, 20, 0x455a14ed);
    MD5_STEP(G, a, b, c, d, 13, 5, 0xa9e3e905);
    MD5_STEP(G, d, a, b, c, 2, 9, 0xfcefa3f8);
    MD5_STEP(G, c, d, a, b, 7, 14, 0x676f02d9);
    MD5_STEP(G, b, c, d, a, 12, 20, 0x8d2a4c8a);

    // Here the index starts at 5 and advances by 3.
    MD5_STEP(H, a, b, c, d, 5, 4, 0xfffa3942);
    MD5_STEP(H, d, a, b, c, 8, 11, 0x8771f681);
    MD5_STEP(H, c, d, a, b, 11, 16, 0x6d9d6122);
    MD5_STEP(H, b, c, d, a, 14, 23, 0xfde5380c);
    MD5_STEP(H, a, b, c, d, 1, 4, 0xa4beea44);
    MD5_STEP(H, d, a, b, c, 4, 11, 0x4bdecfa9);
    MD5_STEP(H, c, d, a, b, 7, 16, 0xf6bb4b60);
    MD5_STEP(H, b, c, d, a, 10, 23, 0xbebfbc70);
    MD5_STEP(H, a, b, c, d, 13, 4, 0x289b7ec6);
    MD5_STEP(H, d, a, b, c, 0, 11, 0xeaa127fa);
    MD5_STEP(H, c, d, a, b, 3, 16, 0xd4ef3085);
    MD5_STEP(H, b, c, d, a, 6, 23, 0x04881d05);
    MD5_STEP(H, a, b, c, d, 9, 4, 0xd9d4d039);
    MD5_STEP(H, d, a, b, c, 12, 11, 0xe6db99e5);
    MD5_STEP(H, c, d, a, b, 15, 16, 0x1fa27cf8);
    MD5_STEP(H, b, c, d, a, 2, 23, 0xc4ac5665);

    // Here it starts at 0 and advances by 7.
    MD5_STEP(I, a, b, c, d, 0, 6, 0xf4292244);
    MD5_STEP(I, d, a, b, c, 7, 10, 0x432aff97);
    MD5_STEP(I, c, d, a, b, 14, 15, 0xab9423a7);
    MD5_STEP(I, b, c, d, a, 5, 21, 0xfc93a039);
    MD5_STEP(I, a, b, c, d, 12, 6, 0x655b59c3);
    MD5_STEP(I, d, a, b, c, 3, 10, 0x8f0ccc92);
    MD5_STEP(I, c, d, a, b, 10, 15, 0xffeff47d);
    MD5_STEP(I, b, c, d, a, 1, 21, 0x85845dd1);
    MD5_STEP(I, a, b, c, d, 8, 6, 0x6fa87e4f);
    MD5_STEP(I, d, a, b, c, 15, 10, 0xfe2ce6e0);
    MD5_STEP(I, c, d, a, b, 6, 15, 0xa3014314);
    MD5_STEP(I, b, c, d, a, 13, 21, 0x4e0811a1);
    MD5_STEP(I, a, b, c, d, 4, 6, 0xf7537e82);
    MD5_STEP(I, d, a, b, c, 11, 10, 0xbd3af235);
    MD5_STEP(I, c, d, a, b, 2, 15, 0x2ad7d2bb);
    MD5_STEP(I, b, c, d, a, 9, 21, 0xeb86d391);

    // Adding to the old state chains this block to those before it; the sums wrap modulo 2^32.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#undef MD5_STEP

}  // namespace

void MD5Init(vcMD5Context* context) {
    context->count[0] = context->count[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xEFCDAB89;
    context->state[2] = 0x98BADCFE;
    context->state[3] = 0x10325476;
}

void MD5Update(vcMD5Context* context, const void* bytes, size_t length) {
    if (length == 0) return;
    const auto* input = static_cast<const uint8_t*>(bytes);
    // Bytes waiting in the buffer: after 70 bytes the count is 560 bits, and 70 & 63 is 6. The
    // high word does not matter, as 2^32 bits are a whole number of blocks.
    size_t index = (context->count[0] >> 3) & 0x3F;
    uint64_t bits = (uint64_t(context->count[1]) << 32 | context->count[0]) + (uint64_t(length) << 3);
    context->count[0] = uint32_t(bits);
    context->count[1] = uint32_t(bits >> 32);

    size_t room = 64 - index;
    size_t i = 0;
    // With 60 bytes waiting and 200 arriving, 4 complete the buffer, three blocks run from offsets
    // 4, 68 and 132, and the last 4 bytes from offset 196 are kept.
    if (length >= room) {
        std::memcpy(context->buffer + index, input, room);
        MD5Transform(context->state, context->buffer);
        // Whole blocks straight from the input.
        for (i = room; i + 63 < length; i += 64) MD5Transform(context->state, input + i);
        index = 0;
    }
    // Fewer bytes than the free room are left here, so the copy fits.
    std::memcpy(context->buffer + index, input + i, length - i);
}

void MD5Final(vcMD5Context* context, uint8_t digest[16]) {
    uint8_t length[8];
    // Saved before padding, which MD5Update counts as well.
    StoreLE32(length, context->count[0]);
    StoreLE32(length + 4, context->count[1]);
    // Padding changes the context; the caller's one stays as it was.
    vcMD5Context work = *context;
    size_t index = (work.count[0] >> 3) & 0x3F;
    static const uint8_t kPadding[64] = {0x80};
    // Brings the length to 56 modulo 64 with at least one byte, the 0x80: index 55 takes 1 byte,
    // 56 takes 64 and 63 takes 57, so kPadding is long enough.
    MD5Update(&work, kPadding, index < 56 ? 56 - index : 120 - index);
    // These 8 bytes complete the block, so the last transform runs inside this call.
    MD5Update(&work, length, 8);
    for (int i = 0; i < 4; ++i) StoreLE32(digest + 4 * i, work.state[i]);
}

void FormatMD5Digest(const uint8_t digest[16], char text[33]) {
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = kHex[digest[i] >> 4];
        text[2 * i + 1] = kHex[digest[i] & 15];
    }
    text[32] = 0;
}

void FinishMD5Text(vcMD5Context* context, char text[33]) {
    uint8_t digest[16];
    MD5Final(context, digest);
    FormatMD5Digest(digest, text);
}
