// File commands: opening and closing, position, settings, and the typed
// reads and writes.
#include <cmath>
#include <cstring>

#include "core/applet/linked_files.h"
#include "core/errors/error_state.h"
#include "core/errors/message_text.h"
#include "core/runtime/console.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/table_fields.h"
#include "core/streams/file_stream.h"
#include "core/text/encoding.h"
#include "core/text/encoding_utf8.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/buffer.h"
#include "core/vm/command_errors.h"
#include "core/vm/gc.h"
#include "libs/dos/dos_commands.h"
#include "libs/dos/dos_files.h"
#include "libs/dos/dos_library.h"

namespace {

constexpr int32_t MSG_OPENINGFILE = 286;  // "Opening file %s"
// The "adapter" option holds at most this many bytes.
constexpr size_t ADAPTER_LIST_SIZE = 256;

// Truncated toward zero, saturating; NaN gives 0.
int64_t ToInt64Saturated(double value) {
    if (std::isnan(value)) return 0;
    // The constant has no exact double and rounds up to 2^63, so >= catches the first value that
    // no longer fits; casting such a value would be undefined. 1e30 gives INT64_MAX, while -1.5
    // gets past all the tests and is cut to -1.
    if (value >= 9223372036854775807.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(value);
}

// Leaves one number on the stack and returns 1, the count of results that a handler passes on.
// Integers are widened to double here, which holds every 32-bit value exactly.
int PushResult(vcState* L, double value) {
    PushNumber(L, value);
    return 1;
}

// Looks up the file in argument 1 itself and requires that it may be read, so callers pass only
// the target and its size. Any result but 0 is the error to return, and the value must not be used
// then.
int ReadTyped(vcState* L, void* value, size_t n, int swap) {
    vcFile* file;
    if (vcErrorCode err = GetFileArg(L, 1, FILECHECK_READ, &file)) return err;
    return ReadRawValue(file->stream, value, 0, n, swap, nullptr);
}

// Unlike ReadTyped it takes a file record that the caller has already checked for writing, because
// the handlers check the file before they fetch the value.
int WriteTyped(vcFile* file, const void* value, size_t n, int swap) {
    return WriteRawValue(file->stream, value, 0, n, swap, nullptr);
}

// The result is unsigned: a byte FF gives 255. ReadChr shares this code for ISO 8859-1, so
// argument 2 is not looked at here.
int ReadByteCommon(vcState* L) {
    uint8_t value;
    if (int err = ReadTyped(L, &value, 1, 0)) return err;
    return PushResult(L, value);
}

// The low 8 bits of the truncated number.
int WriteByteCommon(vcState* L) {
    vcFile* file;
    if (vcErrorCode err = GetFileArg(L, 1, FILECHECK_WRITE, &file)) return err;
    // 257 is written as 1 and -1 as 255, which ReadByte then gives back as 255.
    uint8_t value = static_cast<uint8_t>(ToInt32Saturated(CheckNumber(L, 2)));
    return WriteTyped(file, &value, 1, 0);
}

// ReadString and ReadBytes: length 0 reads the rest of the file.
int ReadStringCommon(vcState* L, int encoding) {
    double wanted = OptNumber(L, 2, 0);
    // Only a counted UTF-8 read goes character by character, as its size in bytes is not known
    // ahead. With length 0 there is nothing to count, so UTF-8 takes the block read below as well.
    bool characters = encoding == ENCODING_UTF8 && wanted != 0;
    vcFile* file;
    // Counted in characters the command reads without checking the mode;
    // a write-only file then fails on the read.
    if (vcErrorCode err = GetFileArg(L, 1, characters ? FILECHECK_NONE : FILECHECK_READ, &file)) return err;
    int64_t length = ToInt64Saturated(wanted);
    // A negative length gives an empty string without an error, and nothing is read.
    if (length < 0) {
        PushString(L, "");
        return 1;
    }
    vcFileStream* stream = file->stream;
    if (characters) {
        vcBuffer b;
        InitBuffer(L, &b);
        // Each character takes 1 to 4 bytes: the three of "aé€" need 1 + 2 + 3 = 6. The first
        // sequence that fails ends the command with its error, so a file that ends too early does
        // not come back as a shorter string.
        for (int64_t i = 0; i < length; ++i) {
            char bytes[4];
            uint32_t code;
            int n;
            if (vcErrorCode err = ReadUtf8Sequence(stream, &code, bytes, &n)) return err;
            AddBufferBytes(&b, bytes, static_cast<size_t>(n));
        }
        PushBufferResult(&b);
        return 1;
    }
    int64_t left = GetStreamBytesLeft(stream);
    // Zero becomes the number of bytes left: 70 at position 30 of a 100-byte file. At the end of
    // the file that is 0, and the answer is an empty string.
    if (length == 0) length = left;
    if (length <= 0) {
        PushString(L, "");
        return 1;
    }
    // More than the file still holds cannot be read whole.
    if ((left >= 0 && length > left) || static_cast<uint64_t>(length) > SIZE_MAX) return ERR_READ;
    size_t n = static_cast<size_t>(length);
    // This function owns the block. It is freed on a short read and after the push, which must
    // come first because it reads from the block.
    auto* data = static_cast<char*>(AllocHostMem(n, 0));
    if (!data) return ERR_MEM;
    if (ReadDosBytes(stream, data, n) != n) {
        FreeHostMem(data);
        return ERR_READ;
    }
    // A counted UTF-8 read has returned above, so the byte order mark is dropped only when the
    // rest of the file is read: EF BB BF 41 gives "A". The test n > 2 keeps the comparison inside
    // the data.
    size_t skip = encoding == ENCODING_UTF8 && n > 2 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    PushLString(L, data + skip, n - skip);
    FreeHostMem(data);
    return 1;
}

// WriteString and WriteBytes: the length counts characters with UTF-8.
int WriteStringCommon(vcState* L, int encoding) {
    vcFile* file;
    if (vcErrorCode err = GetFileArg(L, 1, FILECHECK_WRITE, &file)) return err;
    size_t length = 0, bytes = 0;
    const char* text = CheckStringArgUTF8(L, 2, &length, encoding, &bytes);
    double wanted = OptNumber(L, 3, 0);
    if (wanted < 0) return ERR_WRONGUSAGE;
    // Asking for 5 characters of "abc" is an error, and nothing has been written by then.
    if (wanted > static_cast<double>(length)) return ERR_STRTOOSHORT;
    size_t count = static_cast<size_t>(wanted);
    // Without a length, or with 0, bytes keeps the size of the whole string. Otherwise the count
    // is turned into bytes: the first 2 characters of "aéb" take 1 + 2 = 3 bytes in UTF-8, but 2
    // in ISO 8859-1.
    if (count > 0) bytes = encoding == ENCODING_UTF8 ? GetUtf8Offset(text, static_cast<ptrdiff_t>(count)) : count;
    // An empty string succeeds without touching the stream.
    if (bytes == 0) return 0;
    return WriteDosBytes(file->stream, text, bytes) == bytes ? 0 : ERR_WRITE;
}

}  // namespace

// The order of steps matters: the arguments are checked, then the file that holds the wanted
// number is closed, then the new one is opened, and only a complete record enters fileList. A
// wrong mode or an empty name therefore leaves the old file open, whereas a failed open comes
// after it is gone.
int CmdOpenFile(vcState* L) {
    CheckArgCount(L, 2, 4, 0, 0);
    const vcIntArg newId = CheckNewObjectNumber(L, 1);
    const bool automatic = newId.absent != 0;
    const int32_t number = newId.value;
    int32_t mode = OptInteger(L, 3, MODE_READ);
    uint32_t access;
    switch (mode) {
    case MODE_READ: access = FILEACCESS_READ; break;
    case MODE_WRITE: access = FILEACCESS_WRITE; break;
    case MODE_READWRITE: access = FILEACCESS_READWRITE; break;
    default: return ERR_WRONGUSAGE;
    }
    // Linked files are read only: only names opened for reading resolve.
    const char* name = mode == MODE_READ ? CheckFileNameArg(L, 2, 0, nullptr) : CheckLString(L, 2, nullptr);
    if (!*name) return ERR_WRONGUSAGE;
    // The extra byte holds the closing NUL of a list of full length.
    char adapters[ADAPTER_LIST_SIZE + 1] = "";
    bool haveAdapters = false;
    if (GetStackTop(L) >= 4) {
        CheckTable(L, 4);
        haveAdapters = GetTableFieldString(L, 4, "adapter", adapters, sizeof adapters, nullptr) != 0;
    }
    if (!automatic) {
        // The old file's last bytes must not vanish unseen: a failed close
        // is answered and nothing opens; the old handle is gone either way.
        vcErrorCode err = CloseFileById(L, {number, nullptr});
        // ERR_FINDFILE only says that no file had this number, which is the ordinary case.
        if (err != 0 && err != ERR_FINDFILE) return err;
    }

    PrintFileMessage(GetMessageText(MSG_OPENINGFILE), name, 1);
    // The access words equal the stream layer's read, write and update flags.
    vcFileStream* stream = OpenFileStream(name, access | FILESTREAM_ADAPTERS, haveAdapters ? adapters : nullptr);
    if (!stream) {
        PrintProgressFailed();
        SetErrorString(name);
        // Opening for reading and writing counts as writing here, so its failure gives
        // ERR_WRITEFILE.
        return mode == MODE_READ ? ERR_READFILE : ERR_WRITEFILE;
    }
    auto* file = static_cast<vcFile*>(AllocHostMem(sizeof(vcFile), 1));
    if (!file) {
        // No record holds the stream yet, so nothing else could close it later.
        CloseFileStream(stream);
        PrintProgressFailed();
        return ERR_MEM;
    }
    SetObjectHeaderId(file, OBJTYPE_FILE, number, automatic);
    file->openMode = mode;
    file->access = access;
    file->stream = stream;
    AppendObjectToList(&GetDosLibState()->fileList, file);
    PrintProgressDone();
    return PushNewObjectId(L, file);
}

int CmdCloseFile(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return CloseFileById(L, CheckObjectId(L, 1));
}

// FILECHECK_NONE lets a file of any mode be asked. The position, seek, length and flush commands
// use it too.
int CmdEof(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcFile* file;
    if (vcErrorCode err = GetFileArg(L, 1, FILECHECK_NONE, &file)) return err;
    return PushResult(L, IsFileStreamAtEnd(file->stream) ? 1 : 0);
}

int CmdFilePos(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcFile* file;
    if (vcErrorCode err = GetFileArg(L, 1, FILECHECK_NONE, &file)) return err;
    // A seek by 0 from the current position moves nothing and yields the position. The double is
    // exact up to 2^53.
    return PushResult(L, static_cast<double>(SeekFileStream(file->stream, 0, SEEKMODE_CURRENT)));
}

int CmdSeek(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    vcFile* file;
    if (vcErrorCode err = GetFileArg(L, 1, FILECHECK_NONE, &file)) return err;
    int64_t position = ToInt64Saturated(CheckNumber(L, 2));
    int mode = OptInteger(L, 3, SEEKMODE_BEGINNING);
    // #EOF with the default mode means the end of the file.
    if (position == -1 && mode == SEEKMODE_BEGINNING) {
        // Position -1 turns into 0 bytes from the end. With another mode -1 stays an ordinary
        // offset: from the current position it steps back one byte.
        position = 0;
        mode = SEEKMODE_END;
    }
    return SeekFileStream(file->stream, position, mode) < 0 ? ERR_SEEKFILE : 0;
}

int CmdFileLength(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcFile* file;
    if (vcErrorCode err = GetFileArg(L, 1, FILECHECK_NONE, &file)) return err;
    return PushResult(L, static_cast<double>(GetFileStreamSize(file->stream)));
}

int CmdFlushFile(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcFile* file;
    if (vcErrorCode err = GetFileArg(L, 1, FILECHECK_NONE, &file)) return err;
    // A host file has neither an adapter nor memory behind it. The flush is tried for the other
    // kinds too, but only for a host file does its failure become an error.
    const bool host = !file->stream->adapter && !file->stream->memoryFile;
    // Adapters answer in their own terms.
    return FlushFileStream(file->stream, 0) || !host ? 0 : ERR_WRITE;
}

int CmdSetIOMode(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    int32_t mode = ToInt32Saturated(CheckNumber(L, 1));
    if (mode != IO_BUFFERED && mode != IO_UNBUFFERED) return ERR_WRONGUSAGE;
    GetDosLibState()->ioMode = static_cast<uint32_t>(mode);
    return 0;
}

int CmdUseCarriageReturn(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    // The setting belongs to the library, not to a file, so files that are already open follow it
    // from their next WriteLine on.
    GetDosLibState()->useCarriageReturn = CheckNumber(L, 1) != 0 ? 1 : 0;
    return 0;
}

int CmdReadByte(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return ReadByteCommon(L);
}

int CmdReadChr(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    int encoding = OptInteger(L, 2, GetDefaultEncoding());
    // In ISO 8859-1 the byte is the character code. Any other encoding value is read as UTF-8,
    // where the bytes E2 82 AC give 8364.
    if (encoding == ENCODING_ISO8859_1) return ReadByteCommon(L);
    vcFile* file;
    if (vcErrorCode err = GetFileArg(L, 1, FILECHECK_READ, &file)) return err;
    char bytes[4];
    uint32_t code;
    int n;
    if (vcErrorCode err = ReadUtf8Sequence(file->stream, &code, bytes, &n)) return err;
    return PushResult(L, code);
}

int CmdReadShort(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    // Unsigned, so FF FF gives 65535, whereas ReadInt is signed and gives -1 for FF FF FF FF.
    uint16_t value;
    if (int err = ReadTyped(L, &value, 2, OptInteger(L, 2, 0))) return err;
    return PushResult(L, value);
}

int CmdReadInt(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    int32_t value;
    if (int err = ReadTyped(L, &value, 4, OptInteger(L, 2, 0))) return err;
    return PushResult(L, value);
}

// Sizes other than 4 and 8 are refused before the file is looked up. A 4-byte value is widened
// exactly, so 0.1 stored in 4 bytes comes back as 0.10000000149011612.
int CmdReadFloat(vcState* L) {
    CheckArgCount(L, 1, 3, 0, 0);
    int32_t bytes = OptInteger(L, 2, 8);
    int swap = OptInteger(L, 3, 0);
    if (bytes == 4) {
        float value;
        if (int err = ReadTyped(L, &value, 4, swap)) return err;
        return PushResult(L, value);
    }
    if (bytes != 8) return ERR_WRONGUSAGE;
    double value;
    if (int err = ReadTyped(L, &value, 8, swap)) return err;
    return PushResult(L, value);
}

int CmdReadBytes(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    // With this encoding one character is one byte, so the data comes through unchanged, a byte
    // order mark included.
    return ReadStringCommon(L, ENCODING_ISO8859_1);
}

int CmdReadString(vcState* L) {
    CheckArgCount(L, 1, 3, 0, 0);
    return ReadStringCommon(L, OptInteger(L, 3, GetDefaultEncoding()));
}

int CmdReadLine(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcFile* file;
    if (vcErrorCode err = GetFileArg(L, 1, FILECHECK_READ, &file)) return err;
    const char* line;
    size_t length;
    // A collection on the push may run finalisers, which could use the file:
    // then the line is kept in the library's buffer, not the stream's.
    if (vcErrorCode err = ReadTextLine(file->stream, &line, &length, !IsGCDue(L))) return err;
    PushLooseString(L, line, length);
    // This has to follow the push, because the line may lie in the buffer that is released here.
    ReleaseLongLineBuffer();
    return 1;
}

int CmdWriteByte(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    return WriteByteCommon(L);
}

int CmdWriteChr(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    int encoding = OptInteger(L, 3, GetDefaultEncoding());
    if (encoding == ENCODING_ISO8859_1) return WriteByteCommon(L);
    vcFile* file;
    if (vcErrorCode err = GetFileArg(L, 1, FILECHECK_WRITE, &file)) return err;
    int32_t code = ToInt32Saturated(CheckNumber(L, 2));
    char bytes[5];
    // The encoder takes an unsigned number, so a negative code is caught first: -1 would turn into
    // 4294967295. Code 8364 becomes E2 82 AC with n = 3; n = 0 marks a code that is refused.
    int n = code < 0 ? 0 : EncodeUtf8Char(bytes, static_cast<uint32_t>(code));
    if (n == 0) return ERR_WRONGUSAGE;
    return WriteRawValue(file->stream, bytes, 1, static_cast<size_t>(n), 0, nullptr);
}

int CmdWriteShort(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    vcFile* file;
    if (vcErrorCode err = GetFileArg(L, 1, FILECHECK_WRITE, &file)) return err;
    // Only the low 16 bits are kept: 65537 is written as 1 and -1 as 65535, which is also what
    // ReadShort returns for it.
    uint16_t value = static_cast<uint16_t>(ToInt32Saturated(CheckNumber(L, 2)));
    return WriteTyped(file, &value, 2, OptInteger(L, 3, 0));
}

int CmdWriteInt(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    vcFile* file;
    if (vcErrorCode err = GetFileArg(L, 1, FILECHECK_WRITE, &file)) return err;
    int32_t value = ToInt32Saturated(CheckNumber(L, 2));
    return WriteTyped(file, &value, 4, OptInteger(L, 3, 0));
}

int CmdWriteFloat(vcState* L) {
    CheckArgCount(L, 2, 4, 0, 0);
    vcFile* file;
    if (vcErrorCode err = GetFileArg(L, 1, FILECHECK_WRITE, &file)) return err;
    double value = CheckNumber(L, 2);
    int32_t bytes = OptInteger(L, 3, 8);
    int swap = OptInteger(L, 4, 0);
    if (bytes == 4) {
        float single = static_cast<float>(value);
        return WriteTyped(file, &single, 4, swap);
    }
    // The size is checked before anything is written, so a refused call leaves the file as it was.
    if (bytes != 8) return ERR_WRONGUSAGE;
    return WriteTyped(file, &value, 8, swap);
}

int CmdWriteBytes(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    return WriteStringCommon(L, ENCODING_ISO8859_1);
}

int CmdWriteString(vcState* L) {
    CheckArgCount(L, 2, 4, 0, 0);
    return WriteStringCommon(L, OptInteger(L, 4, GetDefaultEncoding()));
}

int CmdWriteLine(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    vcFile* file;
    if (vcErrorCode err = GetFileArg(L, 1, FILECHECK_WRITE, &file)) return err;
    // The text ends at its first NUL.
    const char* text = CheckLString(L, 2, nullptr);
    size_t length = std::strlen(text);
    // Empty text skips this write, and the line then consists of the line break alone.
    if (length > 0 && WriteDosBytes(file->stream, text, length) != length) return ERR_WRITE;
    const char* end = GetDosLibState()->useCarriageReturn ? "\r\n" : "\n";
    size_t endLength = std::strlen(end);
    // With carriage returns on, "ab" goes out as 61 62 0D 0A, so endLength is 2 instead of 1.
    return WriteDosBytes(file->stream, end, endLength) == endLength ? 0 : ERR_WRITE;
}
