/*
 * Loads a file into one block and brings it to UTF-8, in place or by swapping the block for a
 * converted copy. The caller's outputs are set last, so a failure leaves them unchanged.
 */
#include "core/streams/text_file.h"

#include <cstring>

#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "core/text/encoding_convert.h"
#include "core/text/encoding_utf8.h"

vcErrorCode LoadTextFile(const char* path, char** buffer, size_t* size) {
    // Read to the end the file gives, whatever size it tells.
    void* block;
    int64_t length;
    if (vcErrorCode err = LoadFileIntoMemory(path, nullptr, nullptr, &block, &length, 0, 1)) return err;
    char* text = static_cast<char*>(block);
    size_t bytes = static_cast<size_t>(length);
    text[bytes] = 0;
    if (bytes > 2 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        // The count includes the NUL: a mark followed by "ab" is 5 bytes, 3 are moved, and the
        // size becomes 2.
        std::memmove(text, text + 3, bytes - 2);
        bytes -= 3;
    } else if (!ValidateUtf8String(text, bytes, nullptr)) {
        char* converted = ConvertLatin1ToUtf8(text);
        // Freed before the check so that a failed conversion does not leak the original.
        FreeHostMem(text);
        if (!converted) return ERR_TEXTCONVERT;
        text = converted;
        bytes = std::strlen(text);
    }
    *buffer = text;
    *size = bytes;
    return 0;
}
