// The identity block: 36 bytes in the program's data that a linking tool
// finds by its marker and rewrites to tell where data appended to the
// executable begins.
#pragma once

#include <cstdint>

constexpr uint32_t IDENTITY_NOTHING_APPENDED = 0xDEADC0DE;

// The offset of the appended data, or 0 when nothing is appended (or the
// block cannot be copied).
int64_t ReadLinkedDataOffset();
