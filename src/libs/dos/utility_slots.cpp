/*
 * Checks the signed lengths plugins pass, then hands the work to the Base64, CRC-32 and MD5 code
 * with the length as size_t. The calls share no state; the MD5 context lives only for one call.
 */
#include "libs/dos/utility_slots.h"

#include "core/crc32.h"
#include "libs/dos/base64.h"
#include "libs/dos/md5.h"

int UtilityEncodeBase64(const void* source, int32_t length, char* destination, int32_t* outLength) {
    if (length < 0) return 0;
    uint64_t count = 0;
    EncodeBase64(nullptr, nullptr, destination, source, static_cast<size_t>(length), &count, 1);
    // The size is optional for the caller and is narrowed from the encoder's 64-bit count.
    if (outLength) *outLength = static_cast<int32_t>(count);
    return 1;
}

int UtilityDecodeBase64(const char* text, int32_t length, void* destination, int32_t* outLength) {
    if (length < 0) return 0;
    size_t count = 0;
    // Bad text leaves *outLength untouched.
    if (DecodeBase64(text, destination, nullptr, static_cast<size_t>(length), &count) != 0) return 0;
    if (outLength) *outLength = static_cast<int32_t>(count);
    return 1;
}

uint32_t UtilityCRC32(const void* buffer, int32_t length) {
    if (length < 1) return 0xFFFFFFFFu;
    return ComputeCRC32(buffer, static_cast<size_t>(length));
}

void UtilityMD5(const void* buffer, int32_t length, char* destination) {
    if (length < 1) return;
    vcMD5Context context;
    MD5Init(&context);
    MD5Update(&context, buffer, static_cast<size_t>(length));
    uint8_t digest[16];
    MD5Final(&context, digest);
    FormatMD5Digest(digest, destination);
}
