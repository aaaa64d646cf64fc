// Base64, CRC-32 and MD5 as plugins reach them: the four utility slots of
// the plugin base table, in slot order.
#pragma once

#include <cstdint>

// Slot 0: the Base64 text of length bytes (no line breaks) into destination
// (4 * ceil(length / 3) bytes); *outLength gets its size. 1, or 0 for a
// negative length.
int UtilityEncodeBase64(const void* source, int32_t length, char* destination, int32_t* outLength);
// Slot 1: decodes length characters into destination (length bytes always
// suffice); *outLength gets the bytes. 1, or 0 for bad text.
int UtilityDecodeBase64(const char* text, int32_t length, void* destination, int32_t* outLength);
// Slot 2: the CRC-32 of length bytes; 0xFFFFFFFF for a length below 1.
uint32_t UtilityCRC32(const void* buffer, int32_t length);
// Slot 3: the MD5 digest as 32 lower-case hexadecimal digits and a NUL;
// nothing is written for a length below 1.
void UtilityMD5(const void* buffer, int32_t length, char* destination);
