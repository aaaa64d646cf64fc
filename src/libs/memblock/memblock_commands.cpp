/*
 * Implements the script commands that create, free, read, write, fill, copy and dump memory
 * blocks. The usual path through a handler is to check the argument count, find the block, convert
 * the numbers, check the range and then work on the address from GetMemblockData. A handler with a
 * result pushes it and returns 1; the others return 0, and failures return an error code. Offsets
 * and lengths are cut to the 32-bit range but kept in 64-bit variables, so that sums of them
 * cannot overflow. A block of unknown size has no end, so commands that would have to work one out
 * refuse it.
 */
#include "libs/memblock/memblock_commands.h"

#include <bit>
#include <cstring>

#include "core/runtime/console.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/value.h"
#include "libs/dos/dos_files.h"
#include "libs/dos/virtual_files.h"
#include "libs/memblock/memblock.h"

namespace {

// "endianswitch" reverses the host's order.
constexpr int32_t SWAPPED_ORDER = std::endian::native == std::endian::little ? MEM_BIGENDIAN : MEM_LITTLEENDIAN;

// Offsets, lengths and sizes: truncated to 32 bits, signed (NaN is negative).
int64_t IntArg(vcState* L, int index) { return ToInt32Saturated(CheckNumber(L, index)); }
int64_t OptIntArg(vcState* L, int index, int32_t def) { return ToInt32Saturated(OptNumber(L, index, def)); }

// The size of a new block: above what its size field holds (2^31 - 1) it
// fails like an allocation, never as a smaller block.
vcErrorCode BlockSizeArg(vcState* L, int index, int32_t* size) {
    const double value = CheckNumber(L, index);
    // 2^31 is the first whole size the field cannot hold. A NaN compares false here and goes on as
    // a negative size, which the creators answer with ERR_WRONGUSAGE.
    if (value >= 2147483648.0) return ERR_MEM;
    *size = ToInt32Saturated(value);
    return 0;
}

vcErrorCode GetBlockArg(vcState* L, int index, vcMemblock** out) {
    return FindMemblockById(CheckObjectId(L, index), out);
}

// Relies on the three byte orders being the consecutive values 0, 1 and 2.
bool IsByteOrder(int32_t order) { return order >= MEM_BIGENDIAN && order <= MEM_LITTLEENDIAN; }

// Option fields of MemToTable and TableToMem; an absent table leaves the
// defaults.
int32_t OptionField(vcState* L, int index, const char* field) {
    int32_t value = 0;
    // The stack height is tested first, so that a table argument left out is not looked at. An
    // explicit nil counts as left out too, while other values have to pass CheckTable.
    if (GetStackTop(L) >= index && GetValueType(L, index) != VMT_NIL) {
        CheckTable(L, index);
        GetTableFieldInt(L, index, field, &value, nullptr);
    }
    return value;
}

// Peek's branch for STRING. Argument 4 is a length here, whereas for the numeric types it is the
// byte order. A length of 0, also the default, asks for a scan, which can give an empty string.
int PeekString(vcState* L, vcMemblock* block, int64_t offset) {
    int64_t length = OptIntArg(L, 4, 0);
    if (length < 0) return ERR_WRONGUSAGE;
    // Has to come before the address is formed, which would otherwise point in front of the block.
    // The scan branch below does not test for a negative offset itself.
    if (offset < 0) return ERR_MEMRANGE;
    const uint8_t* at = GetMemblockData(block) + offset;
    if (length == 0) {
        // Up to the first byte that is not text, inside the block.
        if (block->size != 0 && offset >= block->size) return ERR_MEMRANGE;
        // In a block of 100 bytes, a scan from offset 90 ends after 10 bytes at the latest. With
        // an unknown size only a byte that is not text ends it.
        length = static_cast<int64_t>(ScanMemText(at, block->size ? static_cast<size_t>(block->size - offset) : SIZE_MAX));
    } else if (vcErrorCode err = CheckMemRange(block, offset, length, ERR_MEMRANGE)) {
        return err;
    }
    PushLString(L, reinterpret_cast<const char*>(at), static_cast<size_t>(length));
    return 1;
}

// ReadMem and WriteMem. A block over a string file goes through a copy: the
// file may be the one being read or written, and a write that grows it moves
// its bytes.
int MoveFileBytes(vcState* L, bool reading) {
    CheckArgCount(L, 3, 4, 0, 0);
    vcFile* file;
    if (vcErrorCode err = GetFileArg(L, 1, reading ? FILECHECK_READ : FILECHECK_WRITE, &file)) return err;
    vcMemblock* block;
    if (vcErrorCode err = GetBlockArg(L, 2, &block)) return err;
    int64_t length = IntArg(L, 3);
    int64_t offset = OptIntArg(L, 4, 0);
    if (offset < 0) return ERR_WRONGUSAGE;
    // A length below 1 succeeds without moving anything, but only after the file, the block and
    // the offset have been accepted.
    if (length < 1) return 0;
    if (vcErrorCode err = CheckMemRange(block, offset, length, ERR_MEMRANGE)) return err;
    size_t n = static_cast<size_t>(length);
    uint8_t* copy = nullptr;
    if (block->heldFile) {
        copy = static_cast<uint8_t*>(AllocHostMem(n, 0));
        if (!copy) return ERR_MEM;
    }
    vcErrorCode err = 0;
    if (reading) {
        uint8_t* into = copy ? copy : GetMemblockData(block) + offset;
        size_t got = ReadDosBytes(file->stream, into, n);
        // The address is fetched again after the read, because the read may have moved the held
        // file's bytes. Only the bytes that arrived are copied, so after a short read the rest of
        // the range keeps its old contents.
        if (copy) std::memcpy(GetMemblockData(block) + offset, copy, got);
        // A short read counts as a failure, yet the bytes that did arrive stay in the block.
        if (got != n) err = ERR_READ;
    } else {
        if (copy) std::memcpy(copy, GetMemblockData(block) + offset, n);
        if (WriteDosBytes(file->stream, copy ? copy : GetMemblockData(block) + offset, n) != n) err = ERR_WRITE;
    }
    // Read and write failures are kept in err instead of being returned at once, so that the copy
    // is freed after them as well.
    FreeHostMem(copy);
    return err;
}

}  // namespace

int CmdAllocMem(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    // A number left out sets absent, which is handed on as the request for an automatic id. A
    // number already in use is no error: the new block replaces the old one.
    const vcIntArg id = CheckNewObjectNumber(L, 1);
    int32_t size;
    if (vcErrorCode err = BlockSizeArg(L, 2, &size)) return err;
    vcMemblock* block = nullptr;
    vcErrorCode err = AllocMemblock(L, id.value, id.absent, size, &block);
    return err ? err : PushNewObjectId(L, block);
}

// The block does not own this memory. Freeing the block leaves the memory alone, and the memory
// has to stay valid for as long as the block is used. A size of 0 gives a block without bounds
// checks.
int CmdAllocMemFromPointer(vcState* L) {
    CheckArgCount(L, 3, 3, 0, 0);
    const vcIntArg id = CheckNewObjectNumber(L, 1);
    void* pointer = CheckUserData(L, 2);
    int32_t size;
    if (vcErrorCode err = BlockSizeArg(L, 3, &size)) return err;
    vcMemblock* block = nullptr;
    vcErrorCode err = WrapMemblockPointer(L, id.value, id.absent, pointer, size, &block);
    return err ? err : PushNewObjectId(L, block);
}

// What a later Poke changes depends on the file: the block shares the live bytes of a writeable
// one, but has its own copy of a read-only one. A name that matches no string file gives
// ERR_WRONGUSAGE.
int CmdAllocMemFromVirtualFile(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const vcIntArg id = CheckNewObjectNumber(L, 1);
    vcMemoryFile* file = FindStringFileByName(CheckLString(L, 2, nullptr));
    if (!file) return ERR_WRONGUSAGE;
    vcMemblock* block = nullptr;
    vcErrorCode err = WrapMemblockStringFile(L, id.value, id.absent, file, &block);
    return err ? err : PushNewObjectId(L, block);
}

int CmdFreeMem(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return FreeMemblockById(L, CheckObjectId(L, 1));
}

// The pointer is a snapshot. It goes stale when the block's own bytes are freed or when a wrapped
// string file grows and moves its bytes.
int CmdGetMemPointer(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    vcMemblock* block;
    if (vcErrorCode err = GetBlockArg(L, 1, &block)) return err;
    int64_t offset = OptIntArg(L, 2, 0);
    // An offset equal to the size is refused, as no byte lies there: a block of 16 bytes accepts 0
    // to 15.
    if (offset < 0 || (block->size != 0 && offset >= block->size)) return ERR_WRONGUSAGE;
    PushLightUserData(L, GetMemblockData(block) + offset);
    return 1;
}

int CmdGetMemString(vcState* L) {
    CheckArgCount(L, 1, 3, 0, 0);
    vcMemblock* block;
    if (vcErrorCode err = GetBlockArg(L, 1, &block)) return err;
    int64_t offset = OptIntArg(L, 2, 0);
    int64_t length = OptIntArg(L, 3, 0);
    if (offset < 0 || length < 0) return ERR_WRONGUSAGE;
    if (block->size != 0) {
        // The first test leaves at least one byte behind the offset. With 16 bytes and offset 12
        // the longest length is 4, and a length of 0 becomes 4 on the next line.
        if (offset >= block->size || length > block->size - offset) return ERR_WRONGUSAGE;
        if (length == 0) length = block->size - offset;
    } else if (length == 0) {
        // Without a known size there is no rest of the block to return, so the script has to give
        // a length.
        return ERR_WRONGUSAGE;
    }
    PushLString(L, reinterpret_cast<const char*>(GetMemblockData(block) + offset), static_cast<size_t>(length));
    return 1;
}

int CmdPeek(vcState* L) {
    CheckArgCount(L, 2, 4, 0, 0);
    vcMemblock* block;
    if (vcErrorCode err = GetBlockArg(L, 1, &block)) return err;
    int64_t offset = IntArg(L, 2);
    int32_t type = OptInteger(L, 3, MEMTYPE_INTEGER);
    // STRING leaves before argument 4 is read as a byte order, since it is a length for that type.
    if (type == MEMTYPE_STRING) return PeekString(L, block, offset);
    size_t width = GetMemTypeWidth(type);
    int32_t order = OptInteger(L, 4, MEM_BIGENDIAN);
    if (width == 0 || !IsByteOrder(order)) return ERR_WRONGUSAGE;
    if (vcErrorCode err = CheckMemRange(block, offset, static_cast<int64_t>(width), ERR_MEMRANGE)) return err;
    // The false asks for unsigned values, so a stored byte FF reads as 255 and not as -1.
    // MemToTable offers the signed reading through an option.
    PushNumber(L, MemBitsValue(type, LoadMemValue(GetMemblockData(block) + offset, width, order), false));
    return 1;
}

int CmdPoke(vcState* L) {
    CheckArgCount(L, 3, 5, 0, 0);
    vcMemblock* block;
    if (vcErrorCode err = GetBlockArg(L, 1, &block)) return err;
    int64_t offset = IntArg(L, 2);
    // The type is read ahead of the value because it decides whether argument 3 is taken as text
    // or as a number.
    int32_t type = OptInteger(L, 4, MEMTYPE_INTEGER);
    if (type == MEMTYPE_STRING) {
        size_t length;
        const char* text = CheckLString(L, 3, &length);
        // The terminating NUL goes too.
        if (vcErrorCode err = CheckMemRange(block, offset, static_cast<int64_t>(length) + 1, ERR_MEMRANGE)) return err;
        // The length leaves out the NUL, so a text of 5 bytes writes 6 and needs room for 6.
        std::memcpy(GetMemblockData(block) + offset, text, length + 1);
        return 0;
    }
    size_t width = GetMemTypeWidth(type);
    int32_t order = OptInteger(L, 5, MEM_BIGENDIAN);
    if (width == 0 || !IsByteOrder(order)) return ERR_WRONGUSAGE;
    double value = CheckNumber(L, 3);
    // The last check before the write, so a refused Poke leaves the block unchanged.
    if (vcErrorCode err = CheckMemRange(block, offset, static_cast<int64_t>(width), ERR_MEMRANGE)) return err;
    StoreMemValue(GetMemblockData(block) + offset, width, order, MemValueBits(type, value));
    return 0;
}

// Length and offset count bytes, not elements, and both have to be multiples of the element width.
// With SHORT, offset 2 and length 6 write three values, while length 5 is refused.
int CmdFillMem(vcState* L) {
    CheckArgCount(L, 3, 5, 0, 0);
    vcMemblock* block;
    if (vcErrorCode err = GetBlockArg(L, 1, &block)) return err;
    uint32_t value = CheckInteger(L, 2);
    int64_t length = IntArg(L, 3);
    int64_t offset = OptIntArg(L, 4, 0);
    int32_t type = OptInteger(L, 5, MEMTYPE_BYTE);
    // Comes before the range and type checks, so an empty fill succeeds even with an offset or
    // type that would be refused otherwise.
    if (length < 1) return 0;
    if (vcErrorCode err = CheckMemRange(block, offset, length, ERR_MEMRANGE)) return err;
    uint8_t* at = GetMemblockData(block) + offset;
    size_t width = type == MEMTYPE_BYTE || type == MEMTYPE_SHORT || type == MEMTYPE_INTEGER ? GetMemTypeWidth(type) : 0;
    if (width == 0 || offset % static_cast<int64_t>(width) != 0 || length % static_cast<int64_t>(width) != 0)
        return ERR_WRONGUSAGE;
    if (width == 1) {
        std::memset(at, static_cast<uint8_t>(value), static_cast<size_t>(length));
        return 0;
    }
    // SHORT and INTEGER elements are stored in the host's order, while Peek defaults to
    // big-endian. Reading them back on a little-endian host needs an explicit byte order.
    for (int64_t i = 0; i < length; i += static_cast<int64_t>(width))
        StoreMemValue(at + i, width, MEM_NATIVEENDIAN, value);
    return 0;
}

int CmdCopyMem(vcState* L) {
    CheckArgCount(L, 3, 5, 0, 0);
    vcMemblock* source;
    vcMemblock* destination;
    if (vcErrorCode err = GetBlockArg(L, 1, &source)) return err;
    if (vcErrorCode err = GetBlockArg(L, 2, &destination)) return err;
    int64_t length = IntArg(L, 3);
    int64_t sourceOffset = OptIntArg(L, 4, 0);
    int64_t destinationOffset = OptIntArg(L, 5, 0);
    if (length < 1) return 0;
    // A copy within one block is refused even when the two ranges lie apart. A length below 1 has
    // already succeeded above.
    if (source == destination) return ERR_WRONGUSAGE;
    if (vcErrorCode err = CheckMemRange(source, sourceOffset, length, ERR_MEMRANGE)) return err;
    if (vcErrorCode err = CheckMemRange(destination, destinationOffset, length, ERR_MEMRANGE)) return err;
    // Two blocks may wrap overlapping bytes.
    std::memmove(GetMemblockData(destination) + destinationOffset, GetMemblockData(source) + sourceOffset,
                 static_cast<size_t>(length));
    return 0;
}

int CmdReadMem(vcState* L) { return MoveFileBytes(L, true); }

int CmdWriteMem(vcState* L) { return MoveFileBytes(L, false); }

// Builds a table of numbers with keys from 0. The offset option counts bytes, while items counts
// elements of the given type.
int CmdMemToTable(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    vcMemblock* block;
    if (vcErrorCode err = GetBlockArg(L, 1, &block)) return err;
    int32_t type = static_cast<int32_t>(CheckInteger(L, 2));
    size_t width = GetMemTypeWidth(type);
    int64_t items = OptionField(L, 3, "items");
    int64_t offset = OptionField(L, 3, "offset");
    bool swap = OptionField(L, 3, "endianswitch") != 0;
    bool isSigned = OptionField(L, 3, "signed") != 0;
    if (width == 0 || offset < 0 || items < 0) return ERR_WRONGUSAGE;
    int64_t step = static_cast<int64_t>(width);
    if (items == 0) {
        // As many as fit behind the offset.
        if (block->size == 0) return ERR_WRONGUSAGE;
        if (offset > block->size) return ERR_MEMRANGE;
        // The division drops an incomplete last element: 10 bytes with offset 1 hold (10 - 1) / 2
        // = 4 SHORT values, and the last byte is left out.
        items = (block->size - offset) / step;
        if (items == 0) return ERR_WRONGUSAGE;
    }
    // items is at most 2^31 - 1 and step at most 8, so the product stays far inside 64 bits.
    if (vcErrorCode err = CheckMemRange(block, offset, items * step, ERR_MEMRANGE)) return err;
    int32_t order = swap ? SWAPPED_ORDER : MEM_NATIVEENDIAN;
    NewTable(L);
    for (int64_t i = 0; i < items; ++i) {
        const uint8_t* at = GetMemblockData(block) + offset + i * step;
        PushNumber(L, MemBitsValue(type, LoadMemValue(at, width, order), isSigned));
        // The new number is on top of the stack, so the table is at -2.
        SetTableIndexRaw(L, -2, static_cast<int>(i));
    }
    return 1;
}

// Writes the elements from key 0 up to the first nil. The range is checked element by element, so
// when the table is too long, the elements that fitted have already been written.
int CmdTableToMem(vcState* L) {
    CheckArgCount(L, 3, 4, 0, 0);
    if (GetValueType(L, 1) != VMT_TABLE) return ERR_WRONGUSAGE;
    vcMemblock* block;
    if (vcErrorCode err = GetBlockArg(L, 2, &block)) return err;
    int32_t type = static_cast<int32_t>(CheckInteger(L, 3));
    size_t width = GetMemTypeWidth(type);
    int64_t offset = OptionField(L, 4, "offset");
    bool swap = OptionField(L, 4, "endianswitch") != 0;
    if (width == 0 || offset < 0) return ERR_WRONGUSAGE;
    // An offset equal to the size passes: an empty table then succeeds, and a filled one fails at
    // its first element.
    if (block->size != 0 && block->size < offset) return ERR_MEMRANGE;
    int32_t order = swap ? SWAPPED_ORDER : MEM_NATIVEENDIAN;
    int64_t step = static_cast<int64_t>(width);
    for (int64_t i = 0, at = offset; i <= INT32_MAX; ++i, at += step) {
        GetTableIndexRaw(L, 1, static_cast<int>(i));
        bool end = GetValueType(L, -1) == VMT_NIL;
        double value = GetNumber(L, -1);
        // Drops the element so that the stack does not grow with the table. Its type and number
        // have to be read before this.
        SetStackTop(L, -2);
        if (end) break;
        // Nothing fits a block of unknown size: the table gives no bound.
        if (at + step > block->size) return ERR_MEMRANGE;
        StoreMemValue(GetMemblockData(block) + at, width, order, MemValueBits(type, value));
    }
    return 0;
}

int CmdDumpMem(vcState* L) {
    CheckArgCount(L, 1, 3, 0, 0);
    vcMemblock* block;
    if (vcErrorCode err = GetBlockArg(L, 1, &block)) return err;
    int64_t length = OptIntArg(L, 2, 0);
    int64_t offset = OptIntArg(L, 3, 0);
    if (offset < 0 || length < 0) return ERR_WRONGUSAGE;
    if (length == 0) {
        // The rest of the block.
        if (block->size == 0) return ERR_WRONGUSAGE;
        if (offset > block->size) return ERR_MEMRANGE;
        // With the offset at the very end this gives 0, and the loop below prints nothing.
        length = block->size - offset;
    }
    if (vcErrorCode err = CheckMemRange(block, offset, length, ERR_MEMRANGE)) return err;
    const uint8_t* data = GetMemblockData(block);
    char line[80];
    // Lines start at the offset and are not aligned to 16. With offset 4 and length 20, the first
    // line is labelled 4 and holds 16 bytes, the second is labelled 20 and holds 4.
    for (int64_t at = offset; at < offset + length; at += 16) {
        int64_t count = offset + length - at < 16 ? offset + length - at : 16;
        FormatDumpLine(line, static_cast<uint32_t>(at), data + at, static_cast<size_t>(count));
        // The line goes through "%s" because its text part can contain a percent sign, which must
        // not be read as a format.
        PrintToConsole("%s", line);
    }
    return 0;
}
