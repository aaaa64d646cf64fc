/*
 * Scans font directories, reads the names of the faces in each font file and keeps them in one
 * linked list, from which a name is resolved to a file. ScanFontDirectory passes each font file to
 * ScanFile, which picks a reader by suffix; the readers end in AddFontListEntry, which drops a
 * full name already listed, so directories scanned earlier win. FindTrueTypeFontFile builds the
 * list if there is none and takes the first match, copying a collection's face into a temporary
 * file. The list and that file's name live in one static state, the list until FreeFontList.
 */
#include "text/fonts/font_list.h"

#include <strings.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/errors/error_state.h"
#include "core/host/host_fileops.h"
#include "core/runtime/memory.h"
#include "core/streams/dir_stream.h"
#include "core/streams/file_stream.h"
#include "core/streams/paths.h"
#include "core/text/strings_bounded.h"
#include "text/font_style_words.h"
#include "text/fonts/font_layer.h"
#include "text/fonts/sfnt_names.h"

namespace {

constexpr size_t kPathSize = 1024;
constexpr size_t kNameSize = 512;

// There is room for one temporary name. ExtractCollectionFace returns a pointer to it, so the next
// extraction overwrites the name an earlier caller got.
struct vcFontListState {
    vcFontListEntry* fontList;
    char collectionTempName[kPathSize];
};

vcFontListState& State() {
    static vcFontListState state = {};
    return state;
}

// Looks up each blank-separated word as a whole, in any case. Unknown words leave weight and slant
// as the caller set them, and a later word of the same sort replaces an earlier one.
void ReadStyleWords(const char* style, int32_t* weight, int32_t* slant) {
    const char* p = style;
    while (*p) {
        size_t n = std::strcspn(p, " ");
        if (n == 0) break;  // two blanks in a row end the words
        size_t count = 0;
        const vcFontStyleWord* words = FontStyleWords(&count);
        for (size_t i = 0; i < count; ++i)
            if (std::strlen(words[i].word) == n && strncasecmp(words[i].word, p, n) == 0)
                *(words[i].isWeight ? weight : slant) = words[i].value;
        p += n;
        // Steps over one blank, but not over the terminator.
        if (*p) ++p;
    }
}

// Copies the terminator too and moves *at past it, so calls in a row pack strings end to end. The
// caller must have reserved the room.
char* CopyInto(char** at, const char* text) {
    char* out = *at;
    size_t n = std::strlen(text) + 1;
    std::memcpy(out, text, n);
    *at += n;
    return out;
}

// Entry, strings and sizes share one allocation, so a single free releases them all. Without
// memory the face is simply left out.
void AddFontListEntry(const char* path, const char* family, const char* style, const uint8_t* sizes,
                      int32_t sizeCount, int32_t bitmap, int32_t resourceOffset, int32_t resourceLength,
                      int32_t collectionOffset) {
    char fullName[2 * kNameSize + 2];
    CopyStringBounded(fullName, sizeof fullName, family);
    if (style[0]) {
        AppendStringBounded(fullName, sizeof fullName, " ");
        AppendStringBounded(fullName, sizeof fullName, style);
    }
    // One walk does two jobs: it looks for the same full name and stops at the link where a new
    // entry is attached. Entries therefore keep the order in which they were found.
    vcFontListEntry** tail = &State().fontList;
    for (; *tail; tail = &(*tail)->next)
        if (strcasecmp((*tail)->fullName, fullName) == 0) return;
    // The 3 covers the terminators of the three strings. The sizes are single bytes and can follow
    // them without alignment.
    const size_t bytes = sizeof(vcFontListEntry) + std::strlen(fullName) + std::strlen(family) + std::strlen(path) +
                         3 + size_t(sizeCount);
    auto* e = static_cast<vcFontListEntry*>(AllocHostMem(bytes, 1));
    if (!e) return;
    char* at = reinterpret_cast<char*>(e + 1);
    e->fullName = CopyInto(&at, fullName);
    e->family = CopyInto(&at, family);
    e->path = CopyInto(&at, path);
    e->sizes = reinterpret_cast<uint8_t*>(at);
    if (sizeCount) std::memcpy(e->sizes, sizes, size_t(sizeCount));
    e->sizeCount = sizeCount;
    e->bitmap = bitmap;
    e->resourceOffset = resourceOffset;
    e->resourceLength = resourceLength;
    e->collectionOffset = collectionOffset;
    // Starting values for a style that names no weight or slant; the style words overwrite them.
    e->weight = 80;
    e->slant = 0;
    ReadStyleWords(style, &e->weight, &e->slant);
    *tail = e;
}

bool EndsWith(const char* name, const char* suffix) {
    size_t n = std::strlen(name), s = std::strlen(suffix);
    return n >= s && strcasecmp(name + n - s, suffix) == 0;
}

// The read callback of vcSfntSource, with the open stream as its context. It seeks every time, so
// reads may come in any order, and a short read counts as a failure.
bool ReadFromStream(void* context, int64_t offset, void* buffer, size_t n) {
    auto* stream = static_cast<vcFileStream*>(context);
    return SeekFileStream(stream, offset, SEEKMODE_BEGINNING) >= 0 && ReadFileStream(stream, buffer, n) == n;
}

// Ties the stream to a scope: each early return of a scan closes it. The source borrows the stream
// and must not be used after this object is gone. A failed open leaves size -1, and ok() is then
// false.
struct vcOpenFontFile {
    vcFileStream* stream = nullptr;
    vcSfntSource source{};
    explicit vcOpenFontFile(const char* path) {
        stream = OpenFileStream(path, FILESTREAM_READ, nullptr);
        source = {stream, stream ? GetFileStreamSize(stream) : -1, ReadFromStream};
    }
    ~vcOpenFontFile() {
        if (stream) CloseFileStream(stream);
    }
    bool ok() const { return stream && source.size >= 0; }
};

// Faces never lie beyond what the entry's 32-bit words can hold.
bool Fits32(int64_t offset, int64_t length) { return offset >= 0 && length >= 0 && offset + length <= INT32_MAX; }

// directory is where the face's table directory starts, and base is what its table offsets count
// from: the face itself in a .dfont, the start of the file in a collection. A face whose names
// cannot be read is skipped.
void AddFace(const vcSfntSource* source, const char* path, int64_t directory, int64_t base, int listing,
             int64_t resourceOffset, int64_t resourceLength, int64_t collectionOffset) {
    char family[kNameSize], style[kNameSize];
    if (!ReadSfntNames(source, directory, family, sizeof family, style, sizeof style, base)) return;
    AddFontListEntry(path, family, style, nullptr, 0, 0, int32_t(resourceOffset), int32_t(resourceLength),
                     int32_t(collectionOffset));
    // For lookups, a regular face is also entered under its bare family name: family "Example"
    // with style "Book" is found as "Example Book" and as "Example". A listing gets only the
    // first.
    if (!listing && IsRegularStyleName(style))
        AddFontListEntry(path, family, "", nullptr, 0, 0, int32_t(resourceOffset), int32_t(resourceLength),
                         int32_t(collectionOffset));
}

void ScanAmigaContents(const vcSfntSource* s, const char* path, const char* fileName) {
    uint32_t id, count;
    if (!ReadSfntU16(s, 0, &id) || !ReadSfntU16(s, 2, &count)) return;
    char family[kPathSize];
    CopyStringBounded(family, sizeof family, fileName);
    // Cuts off ".font", which ScanFile has already matched, so "topaz.font" becomes "topaz".
    family[std::strlen(family) - 5] = 0;
    // This kind is entered as a non-bitmap face without sizes, so FindTrueTypeFontFile can return
    // its path.
    if (id == 0x0F03) {
        AddFontListEntry(path, family, "", nullptr, 0, 0, 0, 0, 0);
        return;
    }
    if (id != 0x0F00 && id != 0x0F02) return;
    uint8_t sizes[256];
    int32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t height;
        // Entries of 260 bytes follow a 4-byte head, with the height at byte 256 of each: entry 0
        // has it at offset 260, entry 1 at 520. The first one that cannot be read ends the loop,
        // and the sizes found so far are kept.
        if (!ReadSfntU16(s, 4 + int64_t(i) * 260 + 256, &height)) break;
        const uint8_t low = uint8_t(height);
        // Only sizes not seen yet are stored. As they are single bytes there can be at most 256 of
        // them, so the array cannot overflow whatever count says.
        if (!std::memchr(sizes, low, size_t(n))) sizes[n++] = low;
    }
    AddFontListEntry(path, family, "", sizes, n, 1, 0, 0, 0);
}

// Walks blocks that each begin with a 4-byte length, starting at offset 256. A length of 1000
// there puts the data at 260 and the next block at 1260. Each block is tried as a face, and one
// without readable names adds nothing. The first length that runs past the file ends the walk.
// Even a zero length moves on by 4 bytes, so the loop ends.
void ScanDfont(const vcSfntSource* s, const char* path, int listing) {
    for (int64_t at = 256; at + 4 <= s->size;) {
        uint32_t length;
        if (!ReadSfntU32(s, at, &length)) return;
        const int64_t face = at + 4;
        if (int64_t(length) > s->size - face || !Fits32(face, length)) return;
        AddFace(s, path, face, face, listing, face, length, 0);
        at = face + length;
    }
}

void ScanCollection(const vcSfntSource* s, const char* path, int listing) {
    uint8_t tag[4];
    uint32_t count;
    if (!ReadSfntBytes(s, 0, tag, 4) || std::memcmp(tag, "ttcf", 4) != 0 || !ReadSfntU32(s, 8, &count)) return;
    // A count the file cannot hold offsets for is a bad file.
    if (int64_t(count) > (s->size - 12) / 4) return;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset;
        if (!ReadSfntU32(s, 12 + int64_t(i) * 4, &offset)) return;
        // A face too far into the file for the entry's 32-bit field is left out; the others are
        // still read.
        if (!Fits32(offset, 0)) continue;
        AddFace(s, path, offset, 0, listing, 0, 0, offset);
    }
}

// Suffixes choose the reader, not the contents. The order of the tests does not matter for
// ".dfont": its last five characters are "dfont", which does not match ".font". Other names are
// read as one face at offset 0.
void ScanFile(const char* path, const char* fileName, int listing) {
    vcOpenFontFile file(path);
    if (!file.ok()) return;
    if (EndsWith(fileName, ".font"))
        ScanAmigaContents(&file.source, path, fileName);
    else if (EndsWith(fileName, ".dfont"))
        ScanDfont(&file.source, path, listing);
    else if (EndsWith(fileName, ".ttc"))
        ScanCollection(&file.source, path, listing);
    else
        AddFace(&file.source, path, 0, 0, listing, 0, 0, 0);
}

bool IsFontFileName(const char* name) {
    // Guarantees that a ".font" name still has at least one character left once ScanAmigaContents
    // cuts the suffix.
    if (std::strlen(name) <= 5) return false;
    for (const char* suffix : {".font", ".ttf", ".otf", ".ttc", ".dfont"})
        if (EndsWith(name, suffix)) return true;
    return false;
}

// ---- collections -------------------------------------------------------------

bool CopyRange(vcFileStream* from, int64_t offset, int64_t length, vcFileStream* to) {
    if (SeekFileStream(from, offset, SEEKMODE_BEGINNING) < 0) return false;
    uint8_t buffer[16384];
    while (length > 0) {
        const size_t n = size_t(length < int64_t(sizeof buffer) ? length : int64_t(sizeof buffer));
        if (ReadFileStream(from, buffer, n) != n || WriteFileStream(to, buffer, n) != n) return false;
        length -= int64_t(n);
    }
    return true;
}

// The face's table directory and tables copied into a file of their own,
// the directory's offsets moved to where the tables now lie.
bool CopyCollectionFace(const vcOpenFontFile& file, int64_t at, vcFileStream* out) {
    const vcSfntSource* s = &file.source;
    uint32_t tables;
    if (!ReadSfntU16(s, at + 4, &tables)) return false;
    // A 12-byte head and 16 bytes for each table: 10 tables take 172 bytes.
    const size_t size = 12 + size_t(tables) * 16;
    auto* directory = static_cast<uint8_t*>(AllocHostMem(size, 0));
    if (!directory) return false;
    // Written first with the old offsets, just to take up its space. The tables follow, and the
    // corrected directory is written over it at the end.
    bool ok = ReadSfntBytes(s, at, directory, size) && WriteFileStream(out, directory, size) == size;
    // Where the next table lands in the new file. With 10 tables the first goes to 172; if it is
    // 54 bytes long, the second goes to 226.
    int64_t end = int64_t(size);
    for (uint32_t i = 0; ok && i < tables; ++i) {
        uint8_t* record = directory + 12 + size_t(i) * 16;
        const uint32_t offset = uint32_t(record[8]) << 24 | uint32_t(record[9]) << 16 | uint32_t(record[10]) << 8 |
                                record[11];
        const uint32_t length = uint32_t(record[12]) << 24 | uint32_t(record[13]) << 16 |
                                uint32_t(record[14]) << 8 | record[15];
        // The table must lie inside the source file, and its new offset must fit the record's
        // 32-bit field. A failure ends the loop, and the directory is not rewritten.
        ok = int64_t(length) <= s->size - int64_t(offset) && end <= UINT32_MAX &&
             CopyRange(file.stream, offset, length, out);
        record[8] = uint8_t(end >> 24);
        record[9] = uint8_t(end >> 16);
        record[10] = uint8_t(end >> 8);
        record[11] = uint8_t(end);
        end += length;
    }
    ok = ok && SeekFileStream(out, 0, SEEKMODE_BEGINNING) >= 0 && WriteFileStream(out, directory, size) == size;
    FreeHostMem(directory);
    return ok;
}

const char* ExtractCollectionFace(const char* path, int64_t at) {
    vcOpenFontFile file(path);
    if (!file.ok()) return nullptr;
    char* name = State().collectionTempName;
    vcFileStream* out = CreateTempFileStream(name, kPathSize);
    if (!out) return nullptr;
    bool ok = CopyCollectionFace(file, at, out);
    // The close comes first in the expression so that it also happens after a failed copy. Its own
    // result counts, since buffered data may fail to be written only then.
    ok = CloseFileStream(out) && ok;
    // A half-written file is deleted, so the caller gets either a complete face or null.
    if (!ok) {
        DeleteHostFile(name);
        name[0] = 0;
        return nullptr;
    }
    return name;
}

}  // namespace

vcFontListEntry* GetFontList() { return State().fontList; }

int IsRegularStyleName(const char* style) {
    for (const char* r : {"regular", "plain", "normal", "book", "roman"})
        if (strcasecmp(style, r) == 0) return 1;
    return 0;
}

// Only a directory that cannot be opened or queried is an error. Subdirectories are not entered,
// and files that are no fonts, cannot be read or have too long a path are passed over.
vcErrorCode ScanFontDirectory(const char* directory, int listing) {
    vcDirStream* dir = OpenDirStream(directory, DIRSTREAM_READ, nullptr);
    if (!dir) {
        SetErrorString(directory);
        return ERR_LOCK2;
    }
    int native = 0;
    if (vcErrorCode err = GetDirStreamNative(dir, &native)) {
        CloseDirStream(dir);
        return err;
    }
    const char* entry = nullptr;
    uint32_t isDirectory = 0;
    char path[kPathSize];
    while (NextDirStreamEntry(dir, native, &entry, &isDirectory, nullptr)) {
        if (isDirectory || !IsFontFileName(entry)) continue;
        if (!CopyStringBounded(path, sizeof path, directory) || std::strlen(path) + 1 + std::strlen(entry) >= sizeof path ||
            !JoinPath(path, entry, sizeof path))
            continue;
        ScanFile(path, entry, listing);
    }
    CloseDirStream(dir);
    return 0;
}

// An existing list is kept, so the listing value of the call that built it holds until
// FreeFontList. The order of the scans is the order of preference: font paths, system directories,
// the user's own, then the local ones. Directories that cannot be opened are ignored.
void BuildFontList(int listing) {
    if (State().fontList) return;
    for (vcFontPathNode* n = GetFontLayerState()->fontPathList; n; n = n->next) ScanFontDirectory(n->path, listing);
    for (const char* d : {"/usr/share/fonts/truetype", "/usr/local/share/fonts/truetype", "/usr/share/X11/fonts/TTF"})
        ScanFontDirectory(d, listing);
    if (const char* home = std::getenv("HOME")) {
        char path[kPathSize];
        // The 16 is a separator plus the 15 characters of ".fonts/truetype"; the strict comparison
        // leaves room for the terminator.
        if (CopyStringBounded(path, sizeof path, home) && std::strlen(path) + 16 < sizeof path &&
            JoinPath(path, ".fonts/truetype", sizeof path))
            ScanFontDirectory(path, listing);
    }
    for (const char* d : {"Fonts", "FONTS", "fonts"}) ScanFontDirectory(d, listing);
}

// Leaves the list null, which makes the next BuildFontList scan again. Paths handed out by
// FindTrueTypeFontFile point into the entries and end with them.
void FreeFontList() {
    vcFontListState& s = State();
    while (vcFontListEntry* e = s.fontList) {
        s.fontList = e->next;
        FreeHostMem(e);
    }
}

// With weight -1, name is a full name and slant is ignored; otherwise it is a family, and weight
// and slant must match exactly. A nonzero offset and length mark the part of the returned file
// that holds the face.
const char* FindTrueTypeFontFile(const char* name, int32_t weight, int32_t slant, int32_t plainFile,
                                 int32_t* offset, int32_t* length, int32_t* temporary) {
    *offset = *length = *temporary = 0;
    if (!name) return nullptr;
    BuildFontList(0);
    for (const vcFontListEntry* e = State().fontList; e; e = e->next) {
        // With plainFile set, only faces that are a whole file of their own qualify, not those in
        // a .dfont or a collection.
        if (e->bitmap || (plainFile && (e->collectionOffset || e->resourceOffset))) continue;
        const bool match = weight == -1 ? strcasecmp(e->fullName, name) == 0
                                        : strcasecmp(e->family, name) == 0 && e->weight == weight && e->slant == slant;
        if (!match) continue;
        *offset = e->resourceOffset;
        *length = e->resourceLength;
        if (!e->collectionOffset) return e->path;
        // The first match decides: if its extraction fails the result is null, and later entries
        // are not tried. With *temporary set, the path names a file that stays on disk after this
        // call.
        const char* extracted = ExtractCollectionFace(e->path, e->collectionOffset);
        if (extracted) *temporary = 1;
        return extracted;
    }
    return nullptr;
}
