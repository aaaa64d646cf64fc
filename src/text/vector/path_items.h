// The packed item buffer of a vector path: sizes, offsets and readers. The
// buffer is host byte order with unaligned doubles (kit header), so every
// field goes through memcpy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/abi/vcplugin.h"

// Sizes of the fixed items; a Text item is its head plus the padded text.
constexpr size_t PATH_POINT_ITEM_SIZE = 24;   // MoveTo, LineTo
constexpr size_t PATH_CURVE_ITEM_SIZE = 56;
constexpr size_t PATH_MARK_ITEM_SIZE = 4;     // NewSubPath, ClosePath, unknown types
constexpr size_t PATH_ARC_ITEM_SIZE = 56;
constexpr size_t PATH_BOX_ITEM_SIZE = 52;
constexpr size_t PATH_TEXT_HANDLE_OFFSET = 4;
constexpr size_t PATH_TEXT_SIZE_OFFSET = PATH_TEXT_HANDLE_OFFSET + sizeof(void*);
constexpr size_t PATH_TEXT_HEAD_SIZE = PATH_TEXT_SIZE_OFFSET + 4;

// The room a string takes: with its NUL, rounded down to 4 bytes after
// adding 5, so a NUL always fits.
inline size_t PaddedPathTextSize(size_t length) { return (length + 5) & ~size_t{3}; }

inline uint32_t ReadPathU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline double ReadPathF64(const uint8_t* p) {
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void* ReadPathPointer(const uint8_t* p) {
    void* v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void WritePathU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }
inline void WritePathF64(uint8_t* p, double v) { std::memcpy(p, &v, sizeof v); }
inline void WritePathPointer(uint8_t* p, void* v) { std::memcpy(p, &v, sizeof v); }

// The size of the item at `item`, reading no more than `available` bytes
// (a Text item's NUL must lie within them); 0 when the item does not fit.
// Engines, which get no length, pass SIZE_MAX.
size_t PathItemSize(const uint8_t* item, size_t available);
