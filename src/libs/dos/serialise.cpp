/*
 * Turns VM tables and functions into bytes and back, recursing through nested tables. One
 * traversal, WriteTableItems, serves three destinations through ItemSink: a stream, a memory
 * cursor or a bare byte count, which lets the text form size its buffer before filling it.
 * Functions are dumped through the WriteDumpBytes callback. Where a length is known only after its
 * data, a placeholder is written and patched later, which needs a stream that can seek. The
 * readers mirror the writers item by item and leave their result on the VM stack.
 */
#include "libs/dos/serialise.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "core/vm/api.h"
#include "libs/dos/base64.h"
#include "libs/dos/dos_files.h"

namespace {

// These values are stored in files, so changing one makes existing data unreadable.
enum : uint8_t {
    ITEM_END = 0,
    ITEM_NUMBER = 2,
    ITEM_STRING = 3,
    ITEM_TABLE = 4,
    ITEM_FUNCTION = 5,
};

// String keys longer than this are refused when read (never when written).
constexpr uint32_t MAX_KEY_LENGTH = 256;
// Function dumps gather in memory in steps of this size.
constexpr size_t DUMP_STEP = 65536;
// A text form's count: 8 lower-case hex digits.
constexpr size_t HEX_COUNT_SIZE = 8;
// Slots one nesting level takes: the table, a key and a value.
constexpr int LEVEL_SLOTS = 3;

// Four bytes without a terminator, so they are compared with memcmp and written by length, never
// handled as C strings.
constexpr char kTableBinary[4] = {'V', 'C', 'T', '0'};
constexpr char kTableText[4] = {'V', 'C', 'T', '1'};
constexpr char kFunctionBinary[4] = {'V', 'C', 'F', '0'};
constexpr char kFunctionText[4] = {'V', 'C', 'F', '1'};

// Blocks from AllocHostMem have to go back through FreeHostMem, not delete, so HostBlock carries
// this deleter.
struct HostFree {
    void operator()(void* p) const { FreeHostMem(p); }
};
using HostBlock = std::unique_ptr<uint8_t, HostFree>;

// Turns a relative index into a fixed one before pushes shift it: with five values on the stack,
// -1 becomes 5. Indices at or below VM_REGISTRYINDEX are not stack positions and pass unchanged.
int AbsoluteIndex(vcState* L, int index) { return index < 0 && index > VM_REGISTRYINDEX ? GetStackTop(L) + index + 1 : index; }

// --- writing -------------------------------------------------------------

// One of the three destinations of the writers.
struct ItemSink {
    vcFileStream* stream;
    vcMemCursor* cursor;
    uint64_t* count;

    vcErrorCode Raw(const void* p, size_t n) {
        // A set count takes precedence over stream and cursor: nothing is written, only the size
        // is added. The other methods must add exactly what they would write, or the buffer sized
        // from the count would not fit.
        if (count) {
            *count += n;
            return 0;
        }
        if (n == 0) return 0;
        return WriteRawValue(stream, p, 1, n, 0, cursor);
    }
    vcErrorCode Byte(uint8_t b) { return Raw(&b, 1); }
    vcErrorCode Word(uint32_t w) {
        if (count) {
            *count += 4;
            return 0;
        }
        // The 0 in third place marks a value to be stored in the format's byte order, while Raw
        // passes 1 for bytes taken as they are.
        return WriteRawValue(stream, &w, 0, 4, 0, cursor);
    }
    // Takes 9 bytes: the type byte and the 8 of the double.
    vcErrorCode Number(double d) {
        if (vcErrorCode err = Byte(ITEM_NUMBER)) return err;
        if (count) {
            *count += 8;
            return 0;
        }
        return WriteRawValue(stream, &d, 0, 8, 0, cursor);
    }
    // Takes 5 + n bytes: type byte, length word and text. Zero bytes within the text survive,
    // because the length decides where it ends.
    vcErrorCode String(const char* s, size_t n) {
        // The length word cannot hold more.
        if (n > UINT32_MAX) return ERR_WRONGUSAGE;
        if (vcErrorCode err = Byte(ITEM_STRING)) return err;
        if (vcErrorCode err = Word(static_cast<uint32_t>(n))) return err;
        return Raw(s, n);
    }
};

// Writes a key or value that is a number or a string (the type was checked).
vcErrorCode WriteScalar(vcState* L, int index, ItemSink* sink) {
    // The number test comes first, so GetString is called for strings only and a number keeps its
    // own item type.
    if (GetValueType(L, index) == VMT_NUMBER) return sink->Number(GetNumber(L, index));
    return sink->String(GetString(L, index), GetStringLength(L, index));
}

// The dump of a function, gathered in memory or written straight to a stream.
struct DumpTarget {
    vcFileStream* stream = nullptr;  // straight to the stream when set
    uint8_t* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
    uint64_t written = 0;
    vcErrorCode error = 0;

    // Frees the gathered dump on each exit of WriteFunctionRecord; data stays null when the dump
    // goes straight to a stream.
    ~DumpTarget() { FreeHostMem(data); }
};

// Callback of DumpFunction, called with one piece of the dump at a time. A non-zero return asks it
// to stop; the reason stays in error, and once that is set further pieces are refused.
int WriteDumpBytes(vcState*, const void* p, size_t n, void* context) {
    auto* t = static_cast<DumpTarget*>(context);
    if (t->error) return 1;
    if (t->stream) {
        if (n > 0 && WriteDosBytes(t->stream, p, n) != n) t->error = ERR_WRITE;
    } else {
        // Capacity grows in whole steps until the piece fits: with 60000 of 65536 bytes used, a
        // piece of 10000 does not fit in the remaining 5536, so the new block has 131072 bytes.
        if (t->capacity - t->size < n) {
            size_t capacity = t->capacity;
            while (capacity - t->size < n) {
                // Without this check the sum could wrap round to a small capacity and the loop
                // would go wrong.
                if (capacity > SIZE_MAX - DUMP_STEP) {
                    t->error = ERR_MEM;
                    return 1;
                }
                capacity += DUMP_STEP;
            }
            auto* grown = static_cast<uint8_t*>(AllocHostMem(capacity, 0));
            if (!grown) {
                t->error = ERR_MEM;
                return 1;
            }
            // The old block is freed only after its bytes are copied; if the allocation fails, it
            // stays with the target and the destructor frees it.
            if (t->size) std::memcpy(grown, t->data, t->size);
            FreeHostMem(t->data);
            t->data = grown;
            t->capacity = capacity;
        }
        if (n > 0) std::memcpy(t->data + t->size, p, n);
        t->size += n;
    }
    t->written += n;
    return t->error ? 1 : 0;
}

vcErrorCode SeekTo(vcFileStream* stream, int64_t position) {
    return SeekFileStream(stream, position, SEEKMODE_BEGINNING) < 0 ? ERR_SEEKFILE : 0;
}

// A length field written after its data: a placeholder first, then the
// value over it, then on to the end of the data.
vcErrorCode BackPatch(vcFileStream* stream, int64_t at, const void* field, size_t n, uint64_t dataLength) {
    // With the field at 10, 4 bytes long, and 300 bytes of data, end is 314. The data must follow
    // the field directly, and dataLength must cover all of it, or later writes would land in the
    // wrong place.
    int64_t end = at + static_cast<int64_t>(n + dataLength);
    if (vcErrorCode err = SeekTo(stream, at)) return err;
    if (WriteRawValue(stream, field, 1, n, 0, nullptr)) return ERR_WRITE;
    return SeekTo(stream, end);
}

// 8 hex digits of the Base64 count, then the Base64 text of the bytes.
vcErrorCode WriteBase64Block(vcFileStream* stream, const void* data, size_t length, int noLineBreaks) {
    // The position of the count is remembered, because the length of the text is known only once
    // it has been encoded.
    int64_t at = SeekFileStream(stream, 0, SEEKMODE_CURRENT);
    if (at < 0) return ERR_SEEKFILE;
    char digits[HEX_COUNT_SIZE + 1] = "00000000";
    if (WriteRawValue(stream, digits, 1, HEX_COUNT_SIZE, 0, nullptr)) return ERR_WRITE;
    uint64_t count = 0;
    if (vcErrorCode err = EncodeBase64(stream, nullptr, nullptr, data, length, &count, noLineBreaks)) return err;
    // Eight digits hold the count of any text up to 4 GB.
    if (count > UINT32_MAX) return ERR_WRITE;
    // A count of 28 becomes 0000001c. The field keeps its eight characters whatever the value, so
    // it covers the placeholder exactly.
    std::snprintf(digits, sizeof digits, "%.8" PRIx32, static_cast<uint32_t>(count));
    return BackPatch(stream, at, digits, HEX_COUNT_SIZE, count);
}

// --- reading -------------------------------------------------------------

// Bytes that can still come: the cursor's rest, the stream's rest, or -1
// when the stream cannot tell.
int64_t BytesLeft(vcFileStream* stream, const vcMemCursor* cursor) {
    // A null stream means that the cursor is the source; the other read helpers follow the same
    // convention.
    if (!stream) return cursor->end - cursor->p;
    return GetStreamBytesLeft(stream);
}

vcErrorCode ReadRaw(vcFileStream* stream, vcMemCursor* cursor, void* p, size_t n) {
    // An empty read succeeds without touching the source, so an empty string at the very end of
    // the data is no error.
    if (n == 0) return 0;
    return ReadRawValue(stream, p, 1, n, 0, cursor);
}

// Reads n bytes into a new block, after checking they can be there.
vcErrorCode ReadBlock(vcFileStream* stream, vcMemCursor* cursor, uint64_t n, HostBlock* out) {
    int64_t left = BytesLeft(stream, cursor);
    // A damaged length is caught here before it can cause a huge allocation. A stream that cannot
    // tell its size skips this test, and the read itself has to fail instead. The SIZE_MAX part
    // keeps the + 1 below from wrapping.
    if ((left >= 0 && n > static_cast<uint64_t>(left)) || n > SIZE_MAX - 1) return ERR_READ;
    // The extra byte means that a length of zero still asks for a real block, so null can only
    // mean that memory ran out.
    out->reset(static_cast<uint8_t*>(AllocHostMem(static_cast<size_t>(n) + 1, 0)));
    if (!*out) return ERR_MEM;
    return ReadRaw(stream, cursor, out->get(), static_cast<size_t>(n));
}

// The 8 hex digits of a text form's count.
vcErrorCode ReadHexCount(vcFileStream* stream, vcMemCursor* cursor, uint64_t* n) {
    char digits[HEX_COUNT_SIZE];
    if (vcErrorCode err = ReadRaw(stream, cursor, digits, sizeof digits)) return err;
    uint64_t value = 0;
    for (char c : digits) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        // Conversion ends at the first character that is no hex digit and keeps the value so far,
        // though all eight bytes have been consumed. 0000001c gives 28.
        if (d < 0) break;
        value = value << 4 | static_cast<uint64_t>(d);
    }
    *n = value;
    return 0;
}

// Reads a text form's count and Base64 text and decodes it into a new block.
vcErrorCode ReadBase64Block(vcFileStream* stream, vcMemCursor* cursor, HostBlock* out, size_t* length) {
    uint64_t n;
    if (vcErrorCode err = ReadHexCount(stream, cursor, &n)) return err;
    HostBlock text;
    if (vcErrorCode err = ReadBlock(stream, cursor, n, &text)) return err;
    // Base64 turns four characters into at most three bytes, so a block the size of the text
    // always holds the result.
    out->reset(static_cast<uint8_t*>(AllocHostMem(static_cast<size_t>(n) + 1, 0)));
    if (!*out) return ERR_MEM;
    return DecodeBase64(reinterpret_cast<const char*>(text.get()), out->get(), nullptr, static_cast<size_t>(n), length);
}

vcErrorCode LoadFunctionBytes(vcState* L, const uint8_t* data, size_t size) {
    // The source only points at the bytes; the caller's block must live until LoadChunk returns.
    vcChunkSource source{reinterpret_cast<const char*>(data), size, 0};
    return LoadChunk(L, ReadWholeBuffer, &source, nullptr);
}

// Pushes exactly one value on success. Keys can only be numbers or strings, so any other type
// byte, including those valid for values, is a format error.
vcErrorCode ReadKey(vcState* L, vcFileStream* stream, vcMemCursor* cursor, uint8_t type) {
    if (type == ITEM_NUMBER) {
        double d;
        if (vcErrorCode err = ReadRawValue(stream, &d, 0, 8, 0, cursor)) return err;
        PushNumber(L, d);
        return 0;
    }
    if (type != ITEM_STRING) return ERR_FILEFORMAT;
    uint32_t n;
    if (vcErrorCode err = ReadRawValue(stream, &n, 0, 4, 0, cursor)) return err;
    // Checked before the read, since the bytes go into a fixed array on the C stack.
    if (n > MAX_KEY_LENGTH) return ERR_WRONGUSAGE;
    char key[MAX_KEY_LENGTH];
    if (vcErrorCode err = ReadRaw(stream, cursor, key, n)) return err;
    PushLString(L, key, n);
    return 0;
}

// Pushes one value on success, whatever its type, which is what SetTable in ReadTableItems relies
// on.
vcErrorCode ReadValue(vcState* L, vcFileStream* stream, vcMemCursor* cursor, uint8_t type) {
    switch (type) {
    // Numbers are encoded alike as key and as value, so the key reader serves both.
    case ITEM_NUMBER: return ReadKey(L, stream, cursor, type);
    case ITEM_STRING: {
        uint32_t n;
        if (vcErrorCode err = ReadRawValue(stream, &n, 0, 4, 0, cursor)) return err;
        HostBlock bytes;
        if (vcErrorCode err = ReadBlock(stream, cursor, n, &bytes)) return err;
        PushLString(L, reinterpret_cast<const char*>(bytes.get()), n);
        return 0;
    }
    // Recursion with fill 0: the nested table is created on top of the outer table and its pending
    // key.
    case ITEM_TABLE: return ReadTableItems(L, stream, cursor, 0);
    case ITEM_FUNCTION: return ReadFunctionRecord(L, stream, 0, cursor);
    // An end byte in place of a value arrives here too: a key without a value is a damaged stream.
    default: return ERR_FILEFORMAT;
    }
}

vcErrorCode ReadMagic(vcFileStream* stream, vcMemCursor* cursor, char magic[4]) {
    return ReadRaw(stream, cursor, magic, 4);
}

bool Is(const char magic[4], const char (&expected)[4]) { return std::memcmp(magic, expected, 4) == 0; }

}  // namespace

vcErrorCode WriteTableItems(vcState* L, int index, vcFileStream* stream, vcMemCursor* cursor, uint64_t* count) {
    // Each nested call asks for its own slots while the outer levels keep their key and value on
    // the stack, so deep nesting ends in ERR_STACK.
    if (!CheckStackSpace(L, LEVEL_SLOTS)) return ERR_STACK;
    int table = AbsoluteIndex(L, index);
    ItemSink sink{stream, cursor, count};
    // A nil key starts the traversal; GetNextEntry then replaces the key on top with the next key
    // and its value.
    PushNil(L);
    while (GetNextEntry(L, table)) {
        int keyType = GetValueType(L, -2);
        if (keyType != VMT_NUMBER && keyType != VMT_STRING) {
            // Drops key and value, so the stack is as the caller left it.
            SetStackTop(L, -3);
            return ERR_WRONGUSAGE;
        }
        vcErrorCode err = 0;
        // The key is written inside the cases rather than before the switch, so that a value which
        // cannot be stored leaves no lone key in the output.
        switch (GetValueType(L, -1)) {
        case VMT_NUMBER:
        case VMT_STRING:
            if (!(err = WriteScalar(L, -2, &sink))) err = WriteScalar(L, -1, &sink);
            break;
        case VMT_LIGHTUSERDATA:
        case VMT_USERDATA:
            // Object handles mean nothing in another run: stored as 0.
            if (!(err = WriteScalar(L, -2, &sink))) err = sink.Number(0.0);
            break;
        case VMT_TABLE:
            if (!(err = WriteScalar(L, -2, &sink)) && !(err = sink.Byte(ITEM_TABLE)))
                err = WriteTableItems(L, GetStackTop(L), stream, cursor, count);
            break;
        case VMT_FUNCTION:
            if (!(err = WriteScalar(L, -2, &sink)) && !(err = sink.Byte(ITEM_FUNCTION)))
                err = WriteFunctionRecord(L, stream, GetStackTop(L), 0, 0, cursor, count);
            break;
        default:
            // Booleans, threads and the like: the whole pair is left out.
            break;
        }
        // Drops the value only; the key must stay on top for the next GetNextEntry. After an error
        // the key goes as well.
        SetStackTop(L, -2);
        if (err) {
            SetStackTop(L, -2);
            return err;
        }
    }
    return sink.Byte(ITEM_END);
}

vcErrorCode ReadTableItems(vcState* L, vcFileStream* stream, vcMemCursor* cursor, int fill) {
    if (!CheckStackSpace(L, LEVEL_SLOTS)) return ERR_STACK;
    if (!fill) NewTable(L);
    // New or handed in, the table is on top now. Its index is fixed here because key and value are
    // pushed above it.
    int table = GetStackTop(L);
    for (;;) {
        uint8_t type;
        // Running out of data here is an error; only the end byte finishes a table, so a cut file
        // is noticed.
        if (vcErrorCode err = ReadRaw(stream, cursor, &type, 1)) return err;
        if (type == ITEM_END) return 0;
        if (vcErrorCode err = ReadKey(L, stream, cursor, type)) return err;
        // No writer makes a NaN key, and no table can hold one.
        if (GetValueType(L, -1) == VMT_NUMBER && std::isnan(GetNumber(L, -1))) return ERR_FILEFORMAT;
        if (vcErrorCode err = ReadRaw(stream, cursor, &type, 1)) return err;
        if (vcErrorCode err = ReadValue(L, stream, cursor, type)) return err;
        // Takes key and value off the stack, which leaves the table on top for the next pair and,
        // at the end byte, as the result.
        SetTable(L, table);
    }
}

vcErrorCode WriteFunctionRecord(vcState* L, vcFileStream* stream, int index, int text, int noLineBreaks,
                                vcMemCursor* cursor, uint64_t* count) {
    index = AbsoluteIndex(L, index);
    DumpTarget dump;
    // Only a binary record for a stream can skip the buffer. A cursor needs its length word first,
    // and a count and the Base64 form need the whole dump.
    if (!text && !cursor && !count) {
        // Straight into the file, the length written over a placeholder.
        int64_t at = SeekFileStream(stream, 0, SEEKMODE_CURRENT);
        if (at < 0) return ERR_SEEKFILE;
        uint32_t zero = 0;
        if (WriteRawValue(stream, &zero, 1, 4, 0, nullptr)) return ERR_WRITE;
        dump.stream = stream;
        if (vcErrorCode err = DumpFunction(L, index, WriteDumpBytes, &dump)) return err;
        // The callback can only tell DumpFunction to stop, so its own reason is asked for
        // separately.
        if (dump.error) return dump.error;
        if (dump.written > UINT32_MAX) return ERR_WRITE;
        uint32_t length = static_cast<uint32_t>(dump.written);
        // BackPatch writes raw bytes, so the word is put in big-endian order by hand: a length of
        // 300 becomes 00 00 01 2C, as the 4-byte read in ReadFunctionRecord expects.
        uint8_t field[4] = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)};
        return BackPatch(stream, at, field, 4, dump.written);
    }
    if (vcErrorCode err = DumpFunction(L, index, WriteDumpBytes, &dump)) return err;
    if (dump.error) return dump.error;
    if (dump.size > UINT32_MAX) return ERR_WRITE;
    if (count) {
        *count += (text ? HEX_COUNT_SIZE : 4) + dump.size;
        return 0;
    }
    if (text && !cursor) return WriteBase64Block(stream, dump.data, dump.size, noLineBreaks);
    uint32_t length = static_cast<uint32_t>(dump.size);
    if (vcErrorCode err = WriteRawValue(stream, &length, 0, 4, 0, cursor)) return err;
    return dump.size ? WriteRawValue(stream, dump.data, 1, dump.size, 0, cursor) : 0;
}

vcErrorCode ReadFunctionRecord(vcState* L, vcFileStream* stream, int text, vcMemCursor* cursor) {
    // Room for the one function that LoadChunk pushes.
    if (!CheckStackSpace(L, 1)) return ERR_STACK;
    HostBlock chunk;
    size_t size;
    if (text) {
        if (vcErrorCode err = ReadBase64Block(stream, cursor, &chunk, &size)) return err;
    } else {
        uint32_t n;
        if (vcErrorCode err = ReadRawValue(stream, &n, 0, 4, 0, cursor)) return err;
        if (vcErrorCode err = ReadBlock(stream, cursor, n, &chunk)) return err;
        size = n;
    }
    return LoadFunctionBytes(L, chunk.get(), size);
}

// A key that cannot be stored is found at different times: the text form meets it while counting,
// before the stream is touched, whereas the binary form has already written its magic and perhaps
// some pairs.
vcErrorCode WriteStoredTable(vcState* L, vcFileStream* stream, int index, int text, int noLineBreaks) {
    index = AbsoluteIndex(L, index);
    if (!text) {
        if (WriteRawValue(stream, kTableBinary, 1, 4, 0, nullptr)) return ERR_WRITE;
        return WriteTableItems(L, index, stream, nullptr, nullptr);
    }
    // The binary form is built in memory first, then written as Base64.
    uint64_t size = 4;
    // First pass, counting only, starting from the 4 bytes of the magic. A table holding just a =
    // 1 gives 4 + 6 for the key + 9 for the number + 1 end byte = 20.
    if (vcErrorCode err = WriteTableItems(L, index, nullptr, nullptr, &size)) return err;
    if (size > SIZE_MAX) return ERR_MEM;
    HostBlock block(static_cast<uint8_t*>(AllocHostMem(static_cast<size_t>(size), 0)));
    if (!block) return ERR_MEM;
    vcMemCursor cursor{block.get(), block.get() + size};
    if (vcErrorCode err = WriteRawValue(nullptr, kTableBinary, 1, 4, 0, &cursor)) return err;
    // The second pass must meet the same contents as the first, since the block has exactly the
    // counted size; no script code runs between the two.
    if (vcErrorCode err = WriteTableItems(L, index, nullptr, &cursor, nullptr)) return err;
    if (WriteRawValue(stream, kTableText, 1, 4, 0, nullptr)) return ERR_WRITE;
    // The length comes from how far the cursor has moved. Those 20 bytes make 28 Base64 characters
    // when no line breaks are added.
    return WriteBase64Block(stream, block.get(), static_cast<size_t>(cursor.p - block.get()), noLineBreaks);
}

vcErrorCode ReadStoredTable(vcState* L, vcFileStream* stream) {
    char magic[4];
    if (vcErrorCode err = ReadMagic(stream, nullptr, magic)) return err;
    if (Is(magic, kTableBinary)) return ReadTableItems(L, stream, nullptr, 0);
    if (!Is(magic, kTableText)) return ERR_READTABLE;
    // Text forms decode to a binary form, or to another text form.
    HostBlock decoded;
    size_t length;
    if (vcErrorCode err = ReadBase64Block(stream, nullptr, &decoded, &length)) return err;
    // Each round unwraps one text layer. It ends because the decoded bytes are always fewer than
    // the characters they came from, until a binary form, an unknown magic or a read error is met.
    for (;;) {
        vcMemCursor cursor{decoded.get(), decoded.get() + length};
        if (vcErrorCode err = ReadMagic(nullptr, &cursor, magic)) return err;
        if (Is(magic, kTableBinary)) return ReadTableItems(L, nullptr, &cursor, 0);
        if (!Is(magic, kTableText)) return ERR_READTABLE;
        HostBlock inner;
        if (vcErrorCode err = ReadBase64Block(nullptr, &cursor, &inner, &length)) return err;
        // The cursor points into decoded, so the next layer is decoded into a block of its own and
        // replaces the old one only afterwards.
        decoded = std::move(inner);
    }
}

vcErrorCode WriteStoredFunction(vcState* L, vcFileStream* stream, int index, int text, int noLineBreaks) {
    index = AbsoluteIndex(L, index);
    if (WriteRawValue(stream, text ? kFunctionText : kFunctionBinary, 1, 4, 0, nullptr)) return ERR_WRITE;
    return WriteFunctionRecord(L, stream, index, text, noLineBreaks, nullptr, nullptr);
}

// Unlike ReadStoredTable, this decodes one text layer at most: the bytes of the record go straight
// to the chunk loader.
vcErrorCode ReadStoredFunction(vcState* L, vcFileStream* stream) {
    char magic[4];
    if (vcErrorCode err = ReadMagic(stream, nullptr, magic)) return err;
    if (Is(magic, kFunctionBinary)) return ReadFunctionRecord(L, stream, 0, nullptr);
    if (Is(magic, kFunctionText)) return ReadFunctionRecord(L, stream, 1, nullptr);
    return ERR_READFUNC;
}
