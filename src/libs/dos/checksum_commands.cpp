// MD5 and CRC32 of whole files.
#include <cstdio>

#include "core/applet/linked_files.h"
#include "core/crc32.h"
#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "core/vm/api.h"
#include "core/vm/command_errors.h"
#include "libs/dos/dos_commands.h"
#include "libs/dos/md5.h"

namespace {

// A quarter megabyte: a quarter of the reads of 64 KB blocks, while a block
// still sits in the second-level cache when the sum reads it.
constexpr size_t CHECKSUM_BLOCK = 256 * 1024;

// Feeds the named file to `feed` block by block. ERR_WRONGUSAGE for an empty
// name, ERR_MEM, ERR_READFILE, and ERR_READ when the file fails before its
// end (or is a device that never ends): a sum of part of a file would look
// like the file's own.
template <typename Feed>
vcErrorCode FeedFile(vcState* L, Feed feed) {
    CheckArgCount(L, 1, 1, 0, 0);
    const char* name = CheckFileNameArg(L, 1, 0, nullptr);
    if (!*name) return ERR_WRONGUSAGE;
    auto* block = static_cast<uint8_t*>(AllocHostMem(CHECKSUM_BLOCK, 0));
    if (!block) return ERR_MEM;
    vcFileStream* stream = OpenFileStream(name, FILESTREAM_READ | FILESTREAM_ADAPTERS, nullptr);
    if (!stream) {
        FreeHostMem(block);
        SetErrorString(name);
        return ERR_READFILE;
    }
    vcErrorCode err = 0;
    for (;;) {
        size_t got;
        if ((err = ReadWholeFileBlock(stream, block, CHECKSUM_BLOCK, &got))) break;
        if (got == 0) {
            if (!IsFileStreamAtEnd(stream)) err = ERR_READ;
            break;
        }
        feed(block, got);
    }
    CloseFileStream(stream);
    FreeHostMem(block);
    return err;
}

}  // namespace

int CmdMD5(vcState* L) {
    vcMD5Context context;
    MD5Init(&context);
    if (vcErrorCode err = FeedFile(L, [&](const uint8_t* p, size_t n) { MD5Update(&context, p, n); })) return err;
    char text[33];
    FinishMD5Text(&context, text);
    PushString(L, text);
    return 1;
}

int CmdCRC32(vcState* L) {
    uint32_t crc = 0;
    if (vcErrorCode err = FeedFile(L, [&](const uint8_t* p, size_t n) { crc = UpdateCRC32(crc, p, n); })) return err;
    PushNumber(L, crc);
    return 1;
}
