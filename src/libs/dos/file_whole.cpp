// Commands over whole files: line iteration, a file as one string and back,
// packing and unpacking, and patching one file with another.
#include <cstring>

#include "core/applet/linked_files.h"
#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/runtime/runtime_attrs.h"
#include "core/streams/file_stream.h"
#include "core/streams/packed_stream.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/buffer.h"
#include "core/vm/command_errors.h"
#include "display/events/event_pump.h"
#include "libs/dos/dos_commands.h"
#include "libs/dos/dos_files.h"
#include "libs/dos/dos_library.h"

namespace {

// FileLines hands out long lines in pieces of at most this many bytes.
constexpr size_t ITERATOR_PIECE = 1024;

// What a FileLines iterator holds: its file, and how much of the line it
// is handing out in pieces has gone so far.
struct vcLineIterator {
    vcFileStream* stream;
    uint64_t lineBytes;
};

vcLineIterator* IteratorSlot(vcState* L, int index) {
    return static_cast<vcLineIterator*>(GetTypedUserData(L, index, DOS_FILE_ITERATOR));
}

void CloseIterator(vcLineIterator* slot) {
    if (!slot || !slot->stream) return;
    CloseFileStream(slot->stream);
    slot->stream = nullptr;
}

int NextFileLine(vcState* L) {
    vcLineIterator* slot = IteratorSlot(L, UpValueIndex(1));
    if (!slot || !slot->stream) return 0;
    vcFileStream* stream = slot->stream;
    // A device reports no size, so only a read tells its end.
    const bool device = IsFileStreamDevice(stream);
    if (!device && IsFileStreamAtEnd(stream)) {
        CloseIterator(slot);
        return 0;
    }
    char piece[ITERATOR_PIECE];
    size_t got = ReadStreamUntil(stream, piece, sizeof piece, '\n');
    if (got == 0) {
        // A file that cannot tell its size (/proc) shows its end only now;
        // otherwise nothing comes from a failing file, not an endless loop.
        const bool ended = IsFileStreamAtEnd(stream);
        CloseIterator(slot);
        return ended ? 0 : ERR_READ;
    }
    const bool lineEnds = piece[got - 1] == '\n';
    // Some devices (/dev/zero) never end a line: ReadLine's bound holds here.
    slot->lineBytes = lineEnds ? 0 : slot->lineBytes + got;
    if (device && slot->lineBytes > DEVICE_LINE_LIMIT) {
        CloseIterator(slot);
        return ERR_READ;
    }
    if (lineEnds) --got;
    size_t kept = 0;
    for (size_t i = 0; i < got; ++i)
        if (piece[i] != '\r') piece[kept++] = piece[i];
    // NUL bytes stay part of the line.
    PushLooseString(L, piece, kept);
    return 1;
}

// Holds the three files of ApplyPatch while script code runs; a file closed
// meanwhile is freed here when the command ends.
struct PatchPins {
    vcState* L;
    vcFile* files[3];
    ~PatchPins() {
        for (vcFile* file : files)
            if (UnpinObject(&file->pin)) FreeFileRecord(L, file);
    }
};

vcErrorCode CallPatchProgress(vcState* L, int function, int percent) {
    PushValue(L, function);
    NewTable(L);
    PushString(L, "progress");
    PushNumber(L, percent);
    SetTable(L, -3);
    SetRuntimeAttrs(nullptr, RTATTR_CALLBACKDEPTH, 1u, 0u);
    vcErrorCode err = ProtectedCall(L, 1, 0, 0);
    SetRuntimeAttrs(nullptr, RTATTR_CALLBACKDEPTH, 0u, 0u);
    return err;
}

}  // namespace

int CollectFileIterator(vcState* L) {
    CloseIterator(IteratorSlot(L, 1));
    return 0;
}

int CmdFileLines(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    const char* name = CheckFileNameArg(L, 1, 0, nullptr);
    vcFileStream* stream = OpenFileStream(name, FILESTREAM_READ | FILESTREAM_ADAPTERS, nullptr);
    if (!stream) {
        SetErrorString(name);
        return ERR_READFILE;
    }
    auto* slot = static_cast<vcLineIterator*>(NewUserData(L, sizeof(vcLineIterator)));
    *slot = {stream, 0};
    GetNamedMetaTable(L, DOS_FILE_ITERATOR);
    SetValueMetaTable(L, -2);
    PushNativeClosure(L, NextFileLine, 1);
    return 1;
}

int CmdFileToString(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    const char* name = CheckFileNameArg(L, 1, 0, nullptr);
    void* block;
    int64_t size;
    if (vcErrorCode err = LoadFileIntoMemory(name, nullptr, nullptr, &block, &size, 1, 0)) return err;
    PushLString(L, static_cast<const char*>(block), static_cast<size_t>(size));
    FreeHostMem(block);
    PushNumber(L, static_cast<double>(size));
    return 2;
}

int CmdStringToFile(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    size_t length;
    const char* data = CheckLString(L, 1, &length);
    const char* name = CheckLString(L, 2, nullptr);
    vcFileStream* stream = OpenFileStream(name, FILESTREAM_WRITE | FILESTREAM_REPLACE | FILESTREAM_ADAPTERS, nullptr);
    if (!stream) {
        SetErrorString(name);
        return ERR_WRITEFILE;
    }
    bool written = length == 0 || WriteFileStream(stream, data, length) == length;
    return FinishFileStream(stream, written ? 0 : ERR_WRITE);
}

int CmdCompressFile(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const char* source = CheckFileNameArg(L, 1, 0, nullptr);
    const char* dest = CheckLString(L, 2, nullptr);
    int64_t packed = 0;
    if (vcErrorCode err = WritePackedStream("VCPK", source, dest, nullptr, &packed)) return err;
    PushNumber(L, static_cast<double>(packed));
    return 1;
}

int CmdDecompressFile(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const char* source = CheckFileNameArg(L, 1, 0, nullptr);
    const char* dest = CheckLString(L, 2, nullptr);
    int64_t unpacked = 0;
    if (vcErrorCode err = InflatePackedStream("VCPK", source, dest, nullptr, 0, &unpacked, nullptr, nullptr, 0))
        return err;
    PushNumber(L, static_cast<double>(unpacked));
    return 1;
}

int CmdApplyPatch(vcState* L) {
    CheckArgCount(L, 3, 4, 0, 0);
    vcFile *source, *patch, *dest;
    if (vcErrorCode err = GetFileArg(L, 1, FILECHECK_READ, &source)) return err;
    if (vcErrorCode err = GetFileArg(L, 2, FILECHECK_READ, &patch)) return err;
    if (vcErrorCode err = GetFileArg(L, 3, FILECHECK_WRITE, &dest)) return err;
    bool progress = GetStackTop(L) >= 4 && GetValueType(L, 4) != VMT_NIL;
    if (progress) CheckFunction(L, 4);

    int64_t total = GetFileStreamSize(source->stream);
    int64_t patchLength = GetFileStreamSize(patch->stream);
    PatchPins pins{L, {source, patch, dest}};
    for (vcFile* file : pins.files) PinObject(&file->pin);

    int shown = 0;
    for (int64_t i = 0; i < total; ++i) {
        int byte = ReadStreamByte(source->stream);
        if (byte < 0) return ERR_READ;
        if (i < patchLength) {
            int key = ReadStreamByte(patch->stream);
            if (key < 0) return ERR_READ;
            byte ^= key;
        } else {
            byte = ~byte;
        }
        if (!WriteStreamByte(dest->stream, byte & 0xFF)) return ERR_WRITE;
        // Exact, so the last byte reports 100 whatever the length.
        int percent = static_cast<int>(static_cast<unsigned __int128>(i + 1) * 100 / static_cast<uint64_t>(total));
        if (progress && percent != shown) {
            shown = percent;
            if (vcErrorCode err = CallPatchProgress(L, 4, shown)) return err;
        }
        // A pass that asks to stop without an error is a quit request.
        vcErrorCode passError = 0;
        if (PumpEvents(L, PUMP_WAIT, nullptr, &passError)) return passError ? passError : ERR_USERABORT;
    }
    return 0;
}
