// Memory blocks: raw bytes for scripts, allocated by the player or wrapping
// memory someone else owns, with typed access at byte offsets in a chosen
// byte order. Other libraries find blocks with FindMemblockById and reach
// their bytes through GetMemblockData.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcMemoryFile;
struct vcState;

// One block, object type MEMORY (39).
struct vcMemblock : vcObjectHeader {
    int32_t size;            // bytes; 0: unknown, no bounds are checked
    uint8_t* data;           // the bytes (null while a string file is wrapped)
    uint32_t foreign;        // the bytes belong to someone else
    vcMemoryFile* heldFile;  // a writeable string file whose bytes are wrapped, or null
};

// Element types (the system library's type constants).
enum : int32_t {
    MEMTYPE_INTEGER = 1,
    MEMTYPE_STRING = 3,
    MEMTYPE_SHORT = 6,
    MEMTYPE_BYTE = 7,
    MEMTYPE_FLOAT = 11,
    MEMTYPE_DOUBLE = 12,
};

// Byte orders of Peek and Poke.
enum : int32_t {
    MEM_BIGENDIAN = 0,
    MEM_NATIVEENDIAN = 1,
    MEM_LITTLEENDIAN = 2,
};

struct vcMemblockLibState {
    vcObjectList blockList;  // vcMemblock records in creation order
};
vcMemblockLibState* GetMemblockLibState();

// 0, or ERR_FINDMEMBLK (the number as %d) for a number id, ERR_FINDARRAY for
// an automatic id.
vcErrorCode FindMemblockById(vcObjectId id, vcMemblock** out);
// Unlinks the block and frees it: its bytes unless foreign, its user data
// and the record. 0 or FindMemblockById's errors.
vcErrorCode FreeMemblockById(vcState* L, vcObjectId id);
// Shutdown: every block. Always 0.
int FreeAllMemblocks(vcState* L);

// The block's first byte. A wrapped writeable string file moves its bytes
// when it grows, so this is read again for every access.
uint8_t* GetMemblockData(const vcMemblock* block);

// Creators: the new record gets the number id, or with automatic set its
// own address, and is linked in at the tail, replacing a block with the same
// number id (which is freed). *out gets the record.
// A block of size bytes (at least 1), cleared. ERR_WRONGUSAGE, ERR_MEM.
vcErrorCode AllocMemblock(vcState* L, int32_t number, int automatic, int32_t size, vcMemblock** out);
// Wraps memory owned by the caller; size 0 means unknown. ERR_WRONGUSAGE for
// a negative size, ERR_MEM.
vcErrorCode WrapMemblockPointer(vcState* L, int32_t number, int automatic, void* pointer, int32_t size, vcMemblock** out);
// The bytes of a string file: a private copy of a read-only one (its bytes
// are an interned script string), the live bytes of a writeable one, which
// the block keeps alive. ERR_WRONGUSAGE for an empty file, ERR_MEM.
vcErrorCode WrapMemblockStringFile(vcState* L, int32_t number, int automatic, vcMemoryFile* file, vcMemblock** out);

// Width in bytes of a value type (INTEGER, SHORT, BYTE, FLOAT, DOUBLE), or 0.
size_t GetMemTypeWidth(int32_t type);
// Bits of the integer types INTEGER, SHORT and BYTE; 0 for any other type.
int GetMemIntegerBits(int32_t type);
// 0 when offset .. offset + length lies inside a block of known size (or
// the size is unknown), else `code`. A negative offset or length gives code.
vcErrorCode CheckMemRange(const vcMemblock* block, int64_t offset, int64_t length, vcErrorCode code);

// A number of a value type as the bits stored for it (integers by their
// low bits, FLOAT as an IEEE single, out of its range an infinity), and
// back: SHORT and BYTE sign-extended when asked, INTEGER unsigned.
uint64_t MemValueBits(int32_t type, double value);
double MemBitsValue(int32_t type, uint64_t bits, bool isSigned);

// Reads or writes a width-byte value (1, 2, 4 or 8) as raw bits in a byte
// order: BIGENDIAN most significant byte first, LITTLEENDIAN least first,
// NATIVEENDIAN this host's order.
uint64_t LoadMemValue(const uint8_t* at, size_t width, int32_t order);
void StoreMemValue(uint8_t* at, size_t width, int32_t order, uint64_t bits);

// Peek's text without a length: the bytes from `at` while they are visible
// ASCII, space, tab, LF or CR, at most limit (SIZE_MAX: no limit).
size_t ScanMemText(const uint8_t* at, size_t limit);

// One DumpMem line of 1..16 bytes: "%.8x: ", "%.2x " per byte, three spaces
// per missing byte, the bytes as characters ('.' for all but visible ASCII
// and space), "\n". Writes into line (at least 80 bytes), returns its length.
size_t FormatDumpLine(char* line, uint32_t lineOffset, const uint8_t* bytes, size_t count);
