/*
 * Finds, loads and decodes a translation catalog, then answers lookups by number. ReadCatalogFile
 * tries candidate paths until LoadCatalog yields a catalog, and MakeCatalog picks the form from
 * the leading bytes. IFF files are kept whole and searched on demand, while text files are
 * unescaped once into a string table. Converted texts are chained on the catalog, so a repeated id
 * skips the search and its pointer stays valid until FreeCatalog.
 */
#include "libs/locale/catalog.h"

#include <cstring>

#include "core/host/program_path.h"
#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "core/streams/paths.h"
#include "core/text/encoding.h"
#include "core/text/encoding_convert.h"
#include "core/text/strings_bounded.h"
#include "platform/locale.h"

namespace {

constexpr uint64_t IFF_MINIMUM_SIZE = 100;
constexpr size_t CATALOG_PATH_SIZE = 1024;
constexpr uint32_t END_OF_ENTRIES = 0xFFFFFFFFu;

uint32_t ReadBE32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// One pass over a text catalog: counts its strings, and with `out` also
// writes them unescaped (each NUL-terminated) and stores where they start.
// `out` needs size + 1 bytes.
int32_t ParseTextCatalog(const char* src, size_t size, char* out, char** strings) {
    // i reads and o writes. The output never outgrows size + 1: escapes shrink, each closing NUL
    // takes the place of an LF, and a last string without LF uses the extra byte.
    size_t i = 0, o = 0;
    int32_t count = 0;
    auto put = [&](char c) {
        if (out) out[o] = c;
        ++o;
    };
    while (i < size) {
        // A new line with no string open: blank lines and comment lines
        // give none; a last line without LF gives one if it holds a space
        // or tab.
        size_t k = i;
        bool spaces = false;
        while (k < size && IsBlank(src[k])) spaces |= src[k++] != '\r';
        if (k < size && src[k] == '\n') {
            i = k + 1;
            continue;
        }
        if (k >= size && !spaces) break;
        while (i < size && src[i] == '\r') ++i;
        // Only a ';' in the first column, carriage returns aside, drops the line without using up
        // a number.
        if (src[i] == ';') {
            while (i < size && src[i++] != '\n') {}
            continue;
        }
        if (strings) strings[count] = out + o;
        while (i < size) {
            const char c = src[i++];
            if (c == '\r') continue;
            if (c == '\n') break;
            // The lines "ab;note" and "cd" therefore make the one string "abcd".
            if (c == ';') {
                // The comment ends with its LF; the string goes on.
                while (i < size && src[i++] != '\n') {}
                continue;
            }
            if (c != '\\') {
                put(c);
                continue;
            }
            while (i < size && src[i] == '\r') ++i;
            // A backslash as the last byte has nothing to escape and is kept.
            if (i >= size) {
                put('\\');
                break;
            }
            switch (src[i++]) {
            case 'n': put('\n'); break;
            case 'r': put('\r'); break;
            case 't': put('\t'); break;
            case '"': put('"'); break;
            case '\'': put('\''); break;
            case ';': put(';'); break;
            case '\n': break;  // the next line continues this string
            // A doubled backslash ends up here and gives a single one.
            default: put('\\'); break;
            }
        }
        put('\0');
        ++count;
    }
    return count;
}

vcCatalog* NewCatalog() { return static_cast<vcCatalog*>(AllocHostMem(sizeof(vcCatalog), 1)); }

vcCatalog* MakeIffCatalog(uint8_t* data, uint64_t size) {
    // A text reaching the file's last byte then has 0xFF behind it, which tells the low-memory
    // path of LookupCatalogString that it is not terminated.
    std::memset(data + size, 0xFF, 4);
    // The form type must be followed directly by the "FVER" chunk. The size check in MakeCatalog
    // keeps these fixed offsets inside the file.
    if (std::memcmp(data + 8, "CTLGFVER", 8) != 0) return nullptr;
    // Searches for the chunk id itself instead of following chunk lengths. IFF chunks start at
    // even offsets, hence the steps of two; the first match wins.
    for (uint64_t at = 16; at + 2 < size && at + 4 <= size; at += 2) {
        if (std::memcmp(data + at, "STRS", 4) != 0) continue;
        vcCatalog* catalog = NewCatalog();
        if (!catalog) return nullptr;
        catalog->data = data;
        catalog->size = size;
        // Skips the chunk's id and length: "STRS" at offset 40 puts the first entry at 48.
        catalog->entries = at + 8;
        return catalog;
    }
    return nullptr;
}

vcCatalog* MakeTextCatalog(uint8_t* data, uint64_t size) {
    const char* src = reinterpret_cast<const char*>(data);
    data[size] = 0;
    // The first pass only counts, so the pointer array can be sized before the second pass fills
    // it. A file of nothing but blanks and comments counts 0 and is no catalog.
    const int32_t count = ParseTextCatalog(src, size, nullptr, nullptr);
    if (count <= 0) return nullptr;
    vcCatalog* catalog = NewCatalog();
    char* out = static_cast<char*>(AllocHostMem(size + 1, 0));
    char** strings = static_cast<char**>(AllocHostMem(sizeof(char*) * size_t(count), 1));
    // The three allocations are checked together and released together; the file's bytes stay with
    // MakeCatalog, which frees them when this returns null.
    if (!catalog || !out || !strings) {
        FreeHostMem(catalog);
        FreeHostMem(out);
        FreeHostMem(strings);
        return nullptr;
    }
    ParseTextCatalog(src, size, out, strings);
    // The strings now point into the new buffer, so the raw bytes can go. No null may be returned
    // after this, or MakeCatalog would free them again.
    FreeHostMem(data);
    catalog->data = reinterpret_cast<uint8_t*>(out);
    catalog->strings = strings;
    catalog->count = count;
    return catalog;
}

// The IFF entry of id: its text and the bytes it may take, or null. Every
// step stays inside the file, whatever lengths the entries claim.
const char* FindIffText(const vcCatalog* catalog, int32_t id, size_t* room) {
    uint64_t at = catalog->entries;
    while (at + 8 <= catalog->size) {
        const uint32_t entryId = ReadBE32(catalog->data + at);
        // Held in 64 bits, so adding a claimed length near 2^32 to the offset cannot wrap past the
        // size check.
        const uint64_t length = ReadBE32(catalog->data + at + 4);
        if (entryId == END_OF_ENTRIES || at + 8 + length > catalog->size) return nullptr;
        if (entryId == static_cast<uint32_t>(id)) {
            *room = size_t(length);
            return reinterpret_cast<const char*>(catalog->data + at + 8);
        }
        // Rounds the text up to 4 bytes: a length of 5 takes 8, so the next entry starts 16 bytes
        // on.
        at += 8 + ((length + 3) & ~uint64_t(3));
    }
    return nullptr;
}

// The text as the player shows it: IFF texts are ISO 8859-1, text-catalog
// strings UTF-8. Null when memory is short.
char* ConvertCatalogText(const char* text, size_t length, bool iff) {
    // The extra byte is for a terminator, which an IFF text need not have in the file.
    char* copy = static_cast<char*>(AllocHostMem(length + 1, 0));
    if (!copy) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = 0;
    const bool utf8 = GetUtf8Mode() != 0;
    // The source is already in the player's encoding when exactly one of the two holds: IFF text
    // in Latin-1 mode, or a text catalog in UTF-8 mode. Otherwise it is converted.
    if (iff != utf8) return copy;
    char* converted = iff ? ConvertLatin1ToUtf8(copy) : ConvertUtf8ToLatin1(copy);
    FreeHostMem(copy);
    return converted;
}

vcCatalog* LoadCatalog(const char* path) {
    vcFileStream* stream = OpenFileStream(path, FILESTREAM_READ | FILESTREAM_ADAPTERS, nullptr);
    if (!stream) return nullptr;
    void* block = nullptr;
    int64_t size = 0;
    const vcErrorCode err = LoadFileIntoMemory(path, nullptr, stream, &block, &size, 1, 8);
    CloseFileStream(stream);
    if (err) return nullptr;
    // The block passes to MakeCatalog even on failure, so it is not freed here.
    return MakeCatalog(static_cast<uint8_t*>(block), uint64_t(size));
}

}  // namespace

vcCatalog* MakeCatalog(uint8_t* data, uint64_t size) {
    // The size is tested first, which keeps the comparison inside the block. A "FORM" file of 100
    // bytes or fewer is read as text, but a larger one that fails as IFF is not tried again as
    // text.
    vcCatalog* catalog = size > IFF_MINIMUM_SIZE && std::memcmp(data, "FORM", 4) == 0 ? MakeIffCatalog(data, size)
                                                                                     : MakeTextCatalog(data, size);
    if (!catalog) FreeHostMem(data);
    return catalog;
}

vcCatalog* ReadCatalogFile(const char* fileName) {
    const int32_t language = ReadLanguageFromEnv();
    // English is built in.
    if (language == 0 || language == LANGUAGE_UNKNOWN) return nullptr;
    const char* english = GetLanguageEnglishName(language);
    if (!english) return nullptr;
    const char* native = GetLanguageCatalogName(language);
    char* nativeLatin1 = nullptr;
    // The converted name is a temporary used by every path below, so it is freed only after the
    // loops.
    if (native && !GetUtf8Mode()) native = nativeLatin1 = ConvertUtf8ToLatin1(native);
    if (!native) native = english;

    char programDir[CATALOG_PATH_SIZE];
    const bool haveProgramDir = GetProgramDirPath(programDir, sizeof programDir, 0) != 0;
    // The empty base gives paths relative to the current directory; a null one is skipped.
    const char* const bases[] = {"", haveProgramDir ? programDir : nullptr};
    const char* const dirs[] = {"Catalogs", "catalogs"};
    const char* const languages[] = {english, native};
    vcCatalog* catalog = nullptr;
    for (const char* base : bases) {
        if (!base) continue;
        for (const char* dir : dirs) {
            for (const char* languageDir : languages) {
                // After the first success the remaining combinations are passed over, so the order
                // of the loops is the order of preference.
                if (catalog) continue;
                char path[CATALOG_PATH_SIZE];
                CopyStringBounded(path, sizeof path, base);
                JoinPath(path, dir, sizeof path);
                JoinPath(path, languageDir, sizeof path);
                JoinPath(path, fileName, sizeof path);
                // A cut path would name another file.
                if (std::strlen(path) + 1 >= sizeof path) continue;
                catalog = LoadCatalog(path);
            }
        }
    }
    FreeHostMem(nativeLatin1);
    return catalog;
}

const char* LookupCatalogString(vcCatalog* catalog, int32_t id, const char* fallback) {
    if (!catalog) return fallback;
    for (const vcCatalogText* t = catalog->cache; t; t = t->next)
        if (t->id == id) return t->text;
    const char* text;
    size_t length;
    // A null string table is what marks the IFF form.
    const bool iff = catalog->strings == nullptr;
    if (iff) {
        size_t room = 0;
        text = FindIffText(catalog, id, &room);
        if (!text) return fallback;
        // Stops at a NUL inside the entry, or at its claimed length if there is none.
        length = strnlen(text, room);
    } else {
        if (id < 0 || id >= catalog->count || !catalog->strings[id]) return fallback;
        text = catalog->strings[id];
        length = std::strlen(text);
    }
    auto* entry = static_cast<vcCatalogText*>(AllocHostMem(sizeof(vcCatalogText), 1));
    // Converted only once the cache entry exists, so a failure leaves just the entry to free.
    char* converted = entry ? ConvertCatalogText(text, length, iff) : nullptr;
    if (!converted) {
        FreeHostMem(entry);
        // Short of memory: the text as it stands, when it ends inside the file.
        return !iff || text[length] == 0 ? text : fallback;
    }
    entry->id = id;
    entry->text = converted;
    entry->next = catalog->cache;
    catalog->cache = entry;
    return converted;
}

void FreeCatalog(vcCatalog* catalog) {
    if (!catalog) return;
    for (vcCatalogText* t = catalog->cache; t;) {
        vcCatalogText* next = t->next;
        FreeHostMem(t->text);
        FreeHostMem(t);
        t = next;
    }
    // Frees only the pointer array; the strings themselves lie in the data block freed next.
    FreeHostMem(catalog->strings);
    FreeHostMem(catalog->data);
    FreeHostMem(catalog);
}
