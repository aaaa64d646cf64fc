/*
 * Keeps the list of memory blocks and turns numbers into stored bytes and back. The three creators
 * share one path: NewMemblock makes a record, the creator fills in its bytes or its source, and
 * Link puts it on the list last. Lookup, creation and freeing all work on the one static state
 * behind LibState. A typed read runs LoadMemValue and then MemBitsValue, a typed write
 * MemValueBits and then StoreMemValue. None of these four knows the block, so the caller has to
 * run CheckMemRange first.
 */
#include "libs/memblock/memblock.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/runtime/memory.h"
#include "core/runtime/object_data.h"
#include "core/streams/memory_file.h"
#include "core/vm/args.h"

namespace {

vcMemblockLibState& LibState() {
    static vcMemblockLibState state = {};
    return state;
}

// Does not touch the list, so the record has to be unlinked already or never linked.
void FreeMemblockRecord(vcState* L, vcMemblock* block) {
    // A block over a held file has foreign set as well, so the file is tested first; testing
    // foreign first would leave the hold unreleased.
    if (block->heldFile) ReleaseMemoryFile(block->heldFile);
    else if (!block->foreign) FreeHostMem(block->data);
    FreeObjectDataEntries(L, block->dataList);
    FreeHostMem(block);
}

// A fresh record under the id; the caller fills it and calls Link.
vcMemblock* NewMemblock(int32_t number, int automatic) {
    auto* block = static_cast<vcMemblock*>(AllocHostMem(sizeof(vcMemblock), 1));
    if (block) SetObjectHeaderId(block, OBJTYPE_MEMORY, number, automatic);
    return block;
}

// Takes the place of a block with the same number id at the tail. The old
// one goes only now, so a failed creation leaves it alone.
void Link(vcState* L, vcMemblock* block) {
    // An automatic id is the record's own address, so no live block can share it and the lookup is
    // skipped. For a number id the result is ignored, because finding no older block is no error
    // here.
    if (!block->idPointer) FreeMemblockById(L, GetObjectHeaderId(block));
    AppendObjectToList(&LibState().blockList, block);
}

bool IsTextByte(uint8_t c) { return (c >= 32 && c <= 126) || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

vcMemblockLibState* GetMemblockLibState() { return &LibState(); }

vcErrorCode FindMemblockById(vcObjectId id, vcMemblock** out) {
    *out = static_cast<vcMemblock*>(FindObjectInList(&LibState().blockList, id));
    return *out ? 0 : ObjectNotFound(id, ERR_FINDMEMBLK);
}

vcErrorCode FreeMemblockById(vcState* L, vcObjectId id) {
    vcMemblock* block;
    if (vcErrorCode err = FindMemblockById(id, &block)) return err;
    // The record has to leave the list before its memory goes, or the list would still lead to
    // freed memory.
    UnlinkObjectFromList(&LibState().blockList, block);
    FreeMemblockRecord(L, block);
    return 0;
}

int FreeAllMemblocks(vcState* L) {
    while (vcObjectHeader* h = TakeFirstObject(&LibState().blockList)) FreeMemblockRecord(L, static_cast<vcMemblock*>(h));
    return 0;
}

uint8_t* GetMemblockData(const vcMemblock* block) { return block->heldFile ? block->heldFile->data : block->data; }

vcErrorCode AllocMemblock(vcState* L, int32_t number, int automatic, int32_t size, vcMemblock** out) {
    // Size 0 would mean "unknown" and switch every bounds check off.
    if (size < 1) return ERR_WRONGUSAGE;
    vcMemblock* block = NewMemblock(number, automatic);
    if (!block) return ERR_MEM;
    block->data = static_cast<uint8_t*>(AllocHostMem(static_cast<size_t>(size), 1));
    if (!block->data) {
        // The record is not linked yet and has no bytes, so freeing its own memory undoes
        // everything.
        FreeHostMem(block);
        return ERR_MEM;
    }
    block->size = size;
    Link(L, block);
    *out = block;
    return 0;
}

// Size 0 is accepted here, unlike in AllocMemblock. A positive size cannot be compared with the
// real extent of the memory, so the caller answers for it.
vcErrorCode WrapMemblockPointer(vcState* L, int32_t number, int automatic, void* pointer, int32_t size, vcMemblock** out) {
    if (size < 0) return ERR_WRONGUSAGE;
    vcMemblock* block = NewMemblock(number, automatic);
    if (!block) return ERR_MEM;
    block->data = static_cast<uint8_t*>(pointer);
    block->size = size;
    block->foreign = 1;
    Link(L, block);
    *out = block;
    return 0;
}

vcErrorCode WrapMemblockStringFile(vcState* L, int32_t number, int automatic, vcMemoryFile* file, vcMemblock** out) {
    // An empty file would give a block of unknown size; the size field holds
    // at most 2^31 - 1 bytes.
    if (file->size < 1 || file->size > INT32_MAX) return ERR_WRONGUSAGE;
    vcMemblock* block = NewMemblock(number, automatic);
    if (!block) return ERR_MEM;
    block->size = static_cast<int32_t>(file->size);
    if (file->writable) {
        // Memory files never shrink, so the size stays inside the bytes.
        HoldMemoryFile(file);
        block->heldFile = file;
        block->foreign = 1;
    } else {
        // A read-only file's bytes are the script string itself, shared by
        // every equal string: a Poke must not reach it.
        block->data = static_cast<uint8_t*>(AllocHostMem(static_cast<size_t>(file->size), 0));
        if (!block->data) {
            FreeHostMem(block);
            return ERR_MEM;
        }
        std::memcpy(block->data, file->data, static_cast<size_t>(file->size));
    }
    Link(L, block);
    *out = block;
    return 0;
}

// The two floating-point types have a width but no integer bits, so they are singled out. The rest
// follows from the width: SHORT gives 8 * 2 = 16, STRING 8 * 0 = 0.
int GetMemIntegerBits(int32_t type) {
    return type == MEMTYPE_FLOAT || type == MEMTYPE_DOUBLE ? 0 : static_cast<int>(8 * GetMemTypeWidth(type));
}

// The integer types share one 32-bit result, and StoreMemValue cuts it to the width: 0x12345
// written as a SHORT is stored as 0x2345.
uint64_t MemValueBits(int32_t type, double value) {
    switch (type) {
    case MEMTYPE_FLOAT: {
        // A double beyond the float range has no float value; it becomes an infinity.
        float f = std::isfinite(value) && std::fabs(value) > FLT_MAX ? std::copysign(INFINITY, static_cast<float>(value))
                                                                      : static_cast<float>(value);
        return std::bit_cast<uint32_t>(f);
    }
    case MEMTYPE_DOUBLE: return std::bit_cast<uint64_t>(value);
    default: return ToUInt32Saturated(value);
    }
}

// Bits above the type's width have to be zero, as LoadMemValue leaves them, because the unsigned
// cases convert the whole value. A BYTE of 0xFF gives 255, or -1 when signed; an INTEGER of
// 0xFFFFFFFF gives 4294967295 either way.
double MemBitsValue(int32_t type, uint64_t bits, bool isSigned) {
    switch (type) {
    case MEMTYPE_FLOAT: return std::bit_cast<float>(static_cast<uint32_t>(bits));
    case MEMTYPE_DOUBLE: return std::bit_cast<double>(bits);
    case MEMTYPE_SHORT: return isSigned ? static_cast<int16_t>(bits) : static_cast<double>(bits);
    case MEMTYPE_BYTE: return isSigned ? static_cast<int8_t>(bits) : static_cast<double>(bits);
    default: return static_cast<double>(bits);
    }
}

// Callers recognise an unusable type by the 0 and have to test for it before they divide by the
// width.
size_t GetMemTypeWidth(int32_t type) {
    switch (type) {
    case MEMTYPE_INTEGER: return 4;
    case MEMTYPE_SHORT: return 2;
    case MEMTYPE_BYTE: return 1;
    case MEMTYPE_FLOAT: return 4;
    case MEMTYPE_DOUBLE: return 8;
    default: return 0;
    }
}

// The sum is made in 64 bits, so two values from the 32-bit range cannot overflow it. In a block
// of 16 bytes, offset 12 with length 4 passes and offset 13 fails; offset 16 passes only with
// length 0.
vcErrorCode CheckMemRange(const vcMemblock* block, int64_t offset, int64_t length, vcErrorCode code) {
    if (offset < 0 || length < 0) return code;
    if (block->size == 0) return 0;
    return offset + length <= block->size ? 0 : code;
}

// Collects the bytes from the most significant down, one at a time, so the address needs no
// alignment. The bytes 12 34 (hex) give 0x1234 in big-endian and 0x3412 in little-endian order.
uint64_t LoadMemValue(const uint8_t* at, size_t width, int32_t order) {
    bool little = order == MEM_LITTLEENDIAN || (order == MEM_NATIVEENDIAN && std::endian::native == std::endian::little);
    uint64_t bits = 0;
    for (size_t i = 0; i < width; ++i) bits = bits << 8 | at[little ? width - 1 - i : i];
    return bits;
}

// Takes bytes from the low end of bits and drops what is left above the width. 0x1234 with width 2
// puts 34 first in little-endian order and 12 first in big-endian order.
void StoreMemValue(uint8_t* at, size_t width, int32_t order, uint64_t bits) {
    bool little = order == MEM_LITTLEENDIAN || (order == MEM_NATIVEENDIAN && std::endian::native == std::endian::little);
    for (size_t i = 0; i < width; ++i) {
        at[little ? i : width - 1 - i] = static_cast<uint8_t>(bits);
        bits >>= 8;
    }
}

// The limit is tested before the byte is read, so the byte at the limit is not touched. The result
// is 0 when the first byte is not text.
size_t ScanMemText(const uint8_t* at, size_t limit) {
    size_t n = 0;
    while (n < limit && IsTextByte(at[n])) ++n;
    return n;
}

// A full line takes 10 characters for the offset, 16 * 3 = 48 for the hex part, 16 for the text
// and 1 for the newline, 75 plus the NUL. A count above 16 would break this, as the text loop runs
// to count.
size_t FormatDumpLine(char* line, uint32_t lineOffset, const uint8_t* bytes, size_t count) {
    int n = std::snprintf(line, 11, "%.8x: ", lineOffset);
    for (size_t i = 0; i < 16; ++i) {
        if (i < count) n += std::snprintf(line + n, 4, "%.2x ", bytes[i]);
        else n += std::snprintf(line + n, 4, "   ");
    }
    for (size_t i = 0; i < count; ++i) line[n++] = bytes[i] >= 32 && bytes[i] <= 126 ? static_cast<char>(bytes[i]) : '.';
    line[n++] = '\n';
    line[n] = '\0';
    return static_cast<size_t>(n);
}
