/*
 * Recognises an applet file by its first four bytes and reads its descriptive strings ahead of the
 * full load. CheckAppletMagic only classifies the file. ReadAppletHeader loads the first 2048
 * bytes, inflating them when the file is packed, and walks one-byte tags, with CopyHeaderString
 * moving the shared cursor over each text. The walk is lenient: an unknown tag or a cut text ends
 * it, the strings found so far stay, and the result is still 0.
 */
#include "core/applet/applet_header.h"

#include <cstring>

#include "core/applet/applet.h"
#include "core/errors/error_state.h"
#include "core/host/host_file.h"
#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "core/streams/packed_stream.h"
#include "core/text/strings_bounded.h"

namespace {

const char kPlainMagic[4] = {'V', 'C', 'A', 0};
const char kPackedMagic[4] = {'V', 'C', 'Z', 0};

}  // namespace

vcErrorCode CheckAppletMagic(const char* path) {
    // A FIFO, directory or device is no applet; a FIFO must not stall the start.
    int kind = GetHostFileKind(path);
    // Tested before the file is opened, since opening a FIFO can block.
    if (kind != HOSTFILEKIND_REGULAR) {
        SetErrorString(path);
        return kind == HOSTFILEKIND_OTHER ? ERR_NOAPPLET : ERR_FILEEXIST;
    }
    vcFileStream* stream = OpenFileStream(path, FILESTREAM_READ, nullptr);
    if (!stream) {
        SetErrorString(path);
        return ERR_FILEEXIST;
    }
    char magic[4];
    size_t got = ReadFileStream(stream, magic, 4);
    CloseFileStream(stream);
    // A short file is a read error and leaves the message buffer alone, unlike the other failures.
    if (got < 4) return ERR_READ;
    if (std::memcmp(magic, kPlainMagic, 4) != 0 && std::memcmp(magic, kPackedMagic, 4) != 0) {
        SetErrorString(path);
        return ERR_NOAPPLET;
    }
    return 0;
}

int CopyHeaderString(const char** cursor, const char* end, char* dest, int utf8, size_t size) {
    const char* s = *cursor;
    // The zero is looked for before anything is copied, so the loops below can run to it without
    // checking end. Without one, dest is empty and the cursor stays put.
    const void* zero = std::memchr(s, 0, static_cast<size_t>(end - s));
    dest[0] = 0;
    if (!zero) return 0;
    if (utf8) {
        CopyStringBounded(dest, size, s);
    } else {
        // ISO 8859-1 to UTF-8; a character that does not fit whole ends the copy.
        size_t n = 0;
        for (const uint8_t* p = reinterpret_cast<const uint8_t*>(s); *p; ++p) {
            if (*p < 0x80) {
                if (n + 1 >= size) break;
                dest[n++] = static_cast<char>(*p);
            } else {
                // Two bytes and the final zero must fit. E9 becomes C3 A9; with a size of 256 such
                // a pair can start at n = 253 but not at 254.
                if (n + 2 >= size) break;
                dest[n++] = static_cast<char>(0xC0 | *p >> 6);
                dest[n++] = static_cast<char>(0x80 | (*p & 0x3F));
            }
        }
        dest[n] = 0;
    }
    *cursor = static_cast<const char*>(zero) + 1;
    return 1;
}

vcErrorCode ReadAppletHeader(const char* path, vcApplet* applet) {
    char* buffer = static_cast<char*>(AllocHostMem(APPLET_HEADER_SIZE, 1));
    if (!buffer) return ERR_MEM;
    vcFileStream* stream = OpenFileStream(path, FILESTREAM_READ, nullptr);
    if (!stream) {
        FreeHostMem(buffer);
        SetErrorString(path);
        return ERR_READFILE;
    }
    size_t got = ReadFileStream(stream, buffer, APPLET_HEADER_SIZE);
    CloseFileStream(stream);
    if (got >= 4 && std::memcmp(buffer, kPackedMagic, 4) == 0) {
        // Clears the packed bytes, so whatever the inflated data does not cover is zero, a tag
        // that stops the walk.
        std::memset(buffer, 0, APPLET_HEADER_SIZE);
        vcErrorCode err = InflatePackedStream(kPackedMagic, path, nullptr, nullptr, 0, nullptr, nullptr, buffer,
                                              APPLET_HEADER_SIZE);
        if (err) {
            FreeHostMem(buffer);
            return err;
        }
        // The zero-filled tail after a short inflated head ends the walk.
        got = APPLET_HEADER_SIZE;
    }

    // Skips the magic. With fewer than four bytes read the cursor is already past end and the loop
    // does not run.
    const char* cursor = buffer + 4;
    const char* end = buffer + got;
    int utf8 = 0;
    bool more = true;
    while (more && cursor < end) {
        uint8_t tag = static_cast<uint8_t>(*cursor++);
        char* field = nullptr;
        switch (tag) {
        case 10:
            if (end - cursor < 2) more = false;
            cursor += more ? 2 : 0;
            break;
        case 11: field = applet->title; break;
        case 12:
            // A leading FF is replaced in the buffer before the copy, which would otherwise
            // convert it as a character.
            if (cursor < end && static_cast<uint8_t>(*cursor) == 0xFF) buffer[cursor - buffer] = '$';
            field = applet->versionString;
            break;
        case 13: field = applet->copyright; break;
        case 14: field = applet->author; break;
        case 15: field = applet->description; break;
        case 34: field = applet->identifier; break;
        case 29: break;
        case 35:
            if (cursor >= end) {
                more = false;
            } else {
                // Applies to the strings that follow; those already copied were taken as ISO
                // 8859-1 unless an earlier tag 35 said otherwise.
                utf8 = *cursor++ != 0;
            }
            break;
        default: more = false; break;
        }
        if (field && !CopyHeaderString(&cursor, end, field, utf8, 256)) more = false;
    }
    FreeHostMem(buffer);
    return 0;
}
