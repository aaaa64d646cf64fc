#include "core/streams/text_file.h"

#include <cstring>

#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "core/text/encoding_convert.h"
#include "core/text/encoding_utf8.h"

vcErrorCode LoadTextFile(const char* path, char** buffer, size_t* size) {
    vcFileStream* stream = OpenFileStream(path, FILESTREAM_READ, nullptr);
    if (!stream) {
        SetErrorString(path);
        return ERR_READFILE;
    }
    int64_t length = GetFileStreamSize(stream);
    if (length < 0) length = 0;
    size_t bytes = static_cast<size_t>(length);
    size_t total = 0;
    char* text = nullptr;
    if (CheckedAddSize(bytes, 1, &total)) text = static_cast<char*>(AllocHostMem(total, 0));
    if (!text) {
        CloseFileStream(stream);
        return ERR_MEM;
    }
    size_t got = ReadFileStream(stream, text, bytes);
    CloseFileStream(stream);
    if (got != bytes) {
        FreeHostMem(text);
        return ERR_READ;
    }
    text[bytes] = 0;
    if (bytes > 2 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        std::memmove(text, text + 3, bytes - 2);
        bytes -= 3;
    } else if (!ValidateUtf8String(text, bytes, nullptr)) {
        char* converted = ConvertLatin1ToUtf8(text);
        FreeHostMem(text);
        if (!converted) return ERR_TEXTCONVERT;
        text = converted;
        bytes = std::strlen(text);
    }
    *buffer = text;
    *size = bytes;
    return 0;
}
