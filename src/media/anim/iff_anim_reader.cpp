#include "media/anim/iff_anim_reader.h"

#include <cstring>

#include "core/runtime/memory.h"
#include "core/runtime/termination.h"
#include "core/streams/file_stream.h"
#include "media/codecs/declared_size.h"
#include "media/codecs/ilbm_codec.h"

namespace {

constexpr int32_t kJiffies = 4096;
constexpr uint32_t kFieldDelta = 0x40;
// The shortest delta frame: a FORM head and its type.
constexpr uint64_t kShortestForm = 12;

struct vcAnimHeader {
    int32_t operation = 0;
    uint32_t reltime = 0;
    int32_t interleave = 0;
    uint32_t bits = 0;
};

}  // namespace

struct vcIffAnimReader {
    vcFileStream* stream;
    uint8_t* firstFrame;
    uint8_t* chunky;
    uint8_t* fieldCopy;
    uint8_t* fieldChunky;
    uint32_t palette[256];
    uint32_t firstPalette[256];
    int32_t frameCount;
    int32_t hasFrameCount;  // DPAN gave it
    int32_t nextFrame;   // the frame the next LoadIffAnimFrame continues from; 0 after a rewind
    int32_t deltaFrame;  // the frame the next delta produces
    int32_t width, height, planes;
    int32_t compression, masking;
    int32_t transparentColour;
    int32_t extraHalfBrite, ham6, ham8;
    int64_t firstDelta;
    uint8_t* buffers[2];
    int32_t bufferIndex;
    uint32_t* jiffies;
    int32_t fieldMode, fieldParity;
    int32_t deinterlace, loadTransparency;
    int32_t rowBytes;
    size_t planeBytes;  // of one plane
    uint8_t* delta;     // the DLTA being applied
    size_t deltaCapacity;
};

namespace {

bool Tag(const uint8_t* bytes, const char* tag) { return std::memcmp(bytes, tag, 4) == 0; }

uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t BE16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
int64_t Even(uint32_t length) { return int64_t(length) + (length & 1); }

// A chunk's tag and length; false at the end of the file.
bool ReadChunkHead(vcFileStream* s, uint8_t tag[4], uint32_t* length) {
    uint8_t head[8];
    if (ReadFileStream(s, head, 8) != 8) return false;
    std::memcpy(tag, head, 4);
    *length = BE32(head + 4);
    return true;
}

// The first `want` bytes of a chunk of `length` (zeros past its end),
// leaving the stream at the chunk's end (with its pad byte unless
// skipPad is false). false when the file ends inside them.
bool ReadChunkData(vcFileStream* s, uint32_t length, uint8_t* out, size_t want, bool skipPad = true) {
    std::memset(out, 0, want);
    const int64_t start = SeekFileStream(s, 0, SEEKMODE_CURRENT);
    const size_t n = length < want ? length : want;
    if (ReadFileStream(s, out, n) != n) return false;
    SeekFileStream(s, start + (skipPad ? Even(length) : int64_t(length)), SEEKMODE_BEGINNING);
    return true;
}

void ReadHeader(const uint8_t* d, vcAnimHeader* h) {
    h->operation = d[0];
    h->reltime = BE32(d + 14);
    h->interleave = d[18];
    h->bits = BE32(d + 20);
}

bool KnownOperation(int32_t op) { return op == 5 || op == 7 || op == 8 || op == 100 || op == 101; }

// CMAP entries (the first 256 kept; the pad byte stays unread) and the
// half-bright copies when the picture has them. false when the file ends.
bool ReadPalette(vcIffAnimReader* r, uint32_t length, int32_t* count) {
    const uint32_t n = length / 3;
    const uint32_t kept = n < 256 ? n : 256;
    uint8_t rgb[768];
    if (!ReadChunkData(r->stream, length, rgb, kept * 3, false)) return false;
    for (uint32_t i = 0; i < kept; ++i)
        r->palette[i] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    *count = int32_t(kept);
    return true;
}

void AddHalfBrite(vcIffAnimReader* r, int32_t n) {
    for (int32_t i = 0; i < n && n + i < 256; ++i) r->palette[n + i] = (r->palette[i] >> 1) & 0x7F7F7F;
}

void Rewind(vcIffAnimReader* r) {
    const size_t bytes = r->planeBytes * size_t(r->planes);
    std::memcpy(r->buffers[0], r->firstFrame, bytes);
    std::memcpy(r->buffers[1], r->firstFrame, bytes);
    if (r->fieldCopy) std::memcpy(r->fieldCopy, r->firstFrame, bytes);
    std::memcpy(r->palette, r->firstPalette, sizeof r->palette);
    r->bufferIndex = 0;
    r->deltaFrame = 1;
    SeekFileStream(r->stream, r->firstDelta, SEEKMODE_BEGINNING);
}

// Reads a delta's DLTA data; bounds-checked access to it and to the planes.
struct DeltaData {
    const uint8_t* bytes;
    size_t size;
    bool ok = true;

    // n-byte big-endian number at *at (moved on); 0 and !ok past the end.
    uint32_t Take(size_t* at, int n) {
        if (*at > size || size - *at < size_t(n)) {
            ok = false;
            return 0;
        }
        const uint8_t* p = bytes + *at;
        *at += size_t(n);
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | p[i];
        return v;
    }
    const uint8_t* Span(size_t* at, size_t n) {
        if (*at > size || size - *at < n) {
            ok = false;
            return nullptr;
        }
        const uint8_t* p = bytes + *at;
        *at += n;
        return p;
    }
};

// Where a column decoder writes: one plane, items of `item` bytes.
struct PlaneTarget {
    uint8_t* plane;
    int32_t rowBytes;
    int32_t height;

    // Whether n items, one a row from `row` down, stay inside the plane.
    bool Holds(int64_t row, uint64_t n) const { return row >= 0 && row <= height && uint64_t(height - row) >= n; }
};

template <int Bytes>
uint32_t ReadBE(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 0; i < Bytes; ++i) v = v << 8 | p[i];
    return v;
}

// One column of a vertical delta at column byte `column`: op numbers
// (OpBytes wide) at *opAt, items (ItemBytes) at *dataAt. Method 8 keeps
// both inline (SameCursor); method 7 has an op list and a data list.
// false, with the runs before stored, when the data ends early or a run
// leaves the plane.
template <int OpBytes, int ItemBytes, bool SameCursor>
bool DecodeColumn(const DeltaData& d, size_t* opAt, size_t* dataAt, const PlaneTarget& t, int32_t column) {
    constexpr uint32_t top = 1u << (8 * OpBytes - 1);
    const uint8_t* const bytes = d.bytes;
    const size_t size = d.size;
    auto fits = [size](size_t at, size_t n) { return at <= size && size - at >= n; };
    size_t o = *opAt, separate = SameCursor ? 0 : *dataAt;
    size_t& da = SameCursor ? o : separate;
    if (!fits(o, OpBytes)) return false;
    const uint32_t ops = ReadBE<OpBytes>(bytes + o);
    o += OpBytes;
    const size_t step = size_t(t.rowBytes);
    uint8_t* const columnTop = t.plane + column;
    int64_t row = 0;
    for (uint32_t i = 0; i < ops; ++i) {
        if (!fits(o, OpBytes)) return false;
        const uint32_t op = ReadBE<OpBytes>(bytes + o);
        o += OpBytes;
        if (op & top) {
            const uint32_t n = op & (top - 1);
            if (!fits(da, size_t(n) * ItemBytes)) return false;
            const uint8_t* item = bytes + da;
            da += size_t(n) * ItemBytes;
            if (!t.Holds(row, n)) return false;
            uint8_t* p = columnTop + size_t(row) * step;
            for (uint32_t k = 0; k < n; ++k, p += step, item += ItemBytes) std::memcpy(p, item, size_t(ItemBytes));
            row += n;
        } else if (op == 0) {
            if (!fits(o, OpBytes)) return false;
            const uint32_t count = ReadBE<OpBytes>(bytes + o);
            o += OpBytes;
            if (!fits(da, ItemBytes)) return false;
            const uint8_t* item = bytes + da;
            da += ItemBytes;
            if (!t.Holds(row, count)) return false;
            uint8_t* p = columnTop + size_t(row) * step;
            for (uint32_t k = 0; k < count; ++k, p += step) std::memcpy(p, item, size_t(ItemBytes));
            row += count;
        } else {
            row += op;
        }
    }
    *opAt = o;
    if (!SameCursor) *dataAt = da;
    return true;
}

// The DLTA buffer keeps this many zero bytes past the data, so a method 5
// op's bytes are read before the one check of its length: an op byte read
// there is a repeat run that the check refuses.
constexpr size_t kDeltaSlack = 3;

// n rows of a column from q down, `step` bytes apart: put(row pointer,
// index). Unrolled: runs are mostly a few rows long.
template <class Put>
inline void DownColumn(uint8_t* q, size_t step, uint32_t n, Put put) {
    uint32_t k = 0;
    for (; n - k >= 4; k += 4, q += 4 * step) {
        put(q, k);
        put(q + step, k + 1);
        put(q + 2 * step, k + 2);
        put(q + 3 * step, k + 3);
    }
    switch (n - k) {
    case 3: put(q + 2 * step, k + 2); [[fallthrough]];
    case 2: put(q + step, k + 1); [[fallthrough]];
    case 1: put(q, k); [[fallthrough]];
    default: break;
    }
}

// One byte column of method 5 (ops and data inline, kDeltaSlack zero bytes
// after `size`) from bytes + *at, the runs going down from `column`.
// false, with the runs before stored, when the data ends early or a run
// leaves the plane.
template <bool ExclusiveOr>
bool DecodeByteColumn(const uint8_t* bytes, size_t size, size_t* at, uint8_t* column, size_t step, int32_t height) {
    if (*at >= size) return false;
    const uint8_t* in = bytes + *at;
    const uint8_t* const end = bytes + size;
    uint32_t ops = *in++;
    int64_t left = height;  // rows from the current one down; below 0 past the bottom
    size_t offset = 0;      // of the current row in the plane
    // in <= end throughout: the op byte at end is the slack's 0.
    for (; ops; --ops) {
        const uint32_t op = *in;
        if (op == 0) {
            const uint32_t n = in[1];
            const uint8_t value = in[2];
            in += 3;
            if ((in > end) | (left < int64_t(n))) return false;
            DownColumn(column + offset, step, n, [value](uint8_t* q, uint32_t) {
                if constexpr (ExclusiveOr) *q ^= value;
                else *q = value;
            });
            left -= n;
            offset += n * step;
        } else if (op & 0x80) {
            const uint32_t n = op & 0x7F;
            ++in;
            if ((uint64_t(end - in) < n) | (left < int64_t(n))) return false;
            const uint8_t* items = in;
            DownColumn(column + offset, step, n, [items](uint8_t* q, uint32_t k) {
                if constexpr (ExclusiveOr) *q ^= items[k];
                else *q = items[k];
            });
            in += n;
            left -= n;
            offset += n * step;
        } else {
            ++in;
            left -= op;
            offset += op * step;
        }
    }
    *at = size_t(in - bytes);
    return true;
}

// Methods 100 and 101: runs at byte offsets of the plane, rows `step`
// bytes apart.
bool DecodeOffsetRuns(DeltaData* d, size_t at, uint8_t* plane, size_t planeBytes, size_t step, bool longs) {
    const int itemBytes = longs ? 4 : 2;
    const uint32_t ops = d->Take(&at, longs ? 4 : 2);
    auto store = [&](uint64_t pos, const uint8_t* item) {
        if (pos > planeBytes || planeBytes - pos < uint64_t(itemBytes)) return false;
        std::memcpy(plane + pos, item, size_t(itemBytes));
        return true;
    };
    for (uint32_t i = 0; i < ops && d->ok; ++i) {
        int64_t count;
        uint64_t pos;
        if (longs) {
            count = int32_t(d->Take(&at, 4));
            pos = d->Take(&at, 4) & 0xFFFFFF;
        } else {
            count = int16_t(d->Take(&at, 2));
            d->Take(&at, 1);
            pos = d->Take(&at, 3);
        }
        if (!d->ok) return false;
        if (count > 0) {
            const uint8_t* item = d->Span(&at, size_t(itemBytes));
            if (!item) return false;
            for (int64_t k = 0; k < count; ++k, pos += step)
                if (!store(pos, item)) return false;
        } else if (count < 0) {
            for (int64_t k = 0; k < -count; ++k, pos += step) {
                const uint8_t* item = d->Span(&at, size_t(itemBytes));
                if (!item || !store(pos, item)) return false;
            }
        } else if (!d->Span(&at, size_t(itemBytes))) {
            return false;
        }
    }
    return d->ok;
}

// Decodes the DLTA of one plane into `plane`.
bool DecodePlane(vcIffAnimReader* r, const vcAnimHeader& h, DeltaData* d, int32_t p, uint8_t* plane) {
    const size_t offset = BE32(d->bytes + 4 * p);
    const bool longs = (h.bits & 1) != 0;
    PlaneTarget t{plane, r->rowBytes, r->height};
    size_t at = offset;
    switch (h.operation) {
    case 5: {
        // The exclusive-or form of interleave 1.
        auto column = h.interleave == 1 ? DecodeByteColumn<true> : DecodeByteColumn<false>;
        for (int32_t c = 0; c < r->rowBytes; ++c)
            if (!column(d->bytes, d->size, &at, plane + c, size_t(r->rowBytes), r->height)) return false;
        return true;
    }
    case 7: {
        size_t dataAt = BE32(d->bytes + 4 * (p + 8));
        const int32_t columns = longs ? r->width / 32 : r->width / 16;
        for (int32_t c = 0; c < columns; ++c)
            if (!(longs ? DecodeColumn<1, 4, false>(*d, &at, &dataAt, t, c * 4)
                        : DecodeColumn<1, 2, false>(*d, &at, &dataAt, t, c * 2)))
                return false;
        return true;
    }
    case 8: {
        if (!longs) {
            for (int32_t c = 0; c < r->width / 16; ++c)
                if (!DecodeColumn<2, 2, true>(*d, &at, &at, t, c * 2)) return false;
            return true;
        }
        const int32_t columns = r->width / 32;
        for (int32_t c = 0; c < columns; ++c)
            if (!DecodeColumn<4, 4, true>(*d, &at, &at, t, c * 4)) return false;
        if (r->width % 32) return DecodeColumn<2, 2, true>(*d, &at, &at, t, columns * 4);
        return true;
    }
    default: {
        const bool field = (h.bits & kFieldDelta) != 0;
        const size_t step = size_t(r->rowBytes) * (field ? 2 : 1);
        return DecodeOffsetRuns(d, at, plane, r->planeBytes, step, h.operation == 100);
    }
    }
}

// The chunks of a delta FORM up to its DLTA (the stream at the FORM's
// length). apply: CMAP changes the palette and reltime goes into the
// delay table. *dltaLength on success.
bool ReadDeltaHead(vcIffAnimReader* r, bool apply, vcAnimHeader* h, uint32_t* dltaLength) {
    vcFileStream* s = r->stream;
    uint8_t type[4];
    if (ReadFileStream(s, type, 4) != 4) return false;  // the FORM's type
    bool haveHeader = false;
    uint8_t tag[4];
    uint32_t length = 0;
    while (ReadChunkHead(s, tag, &length)) {
        if (Tag(tag, "DLTA")) {
            *dltaLength = length;
            return haveHeader;
        }
        if (Tag(tag, "ANHD")) {
            uint8_t d[40];
            if (!ReadChunkData(s, length, d, sizeof d)) return false;
            ReadHeader(d, h);
            if (!KnownOperation(h->operation)) return false;
            haveHeader = true;
            if (apply && r->deltaFrame < kJiffies) r->jiffies[r->deltaFrame] = h->reltime;
        } else if (Tag(tag, "CMAP") && apply) {
            int32_t n = 0;
            if (!ReadPalette(r, length, &n)) return false;
            if (r->extraHalfBrite) AddHalfBrite(r, n);
        } else if (Tag(tag, "FORM")) {
            if (ReadFileStream(s, type, 4) != 4) return false;
        } else if (SeekFileStream(s, Even(length), SEEKMODE_CURRENT) < 0) {
            return false;
        }
    }
    return false;
}

uint8_t* AllocPlanes(const vcIffAnimReader* r) {
    return static_cast<uint8_t*>(AllocHostMem(r->planeBytes * size_t(r->planes), 1));
}

// The first row (over the planes in turn) where a and b differ; -1 none.
int64_t FirstChangedRow(const vcIffAnimReader* r, const uint8_t* a, const uint8_t* b) {
    for (int32_t p = 0; p < r->planes; ++p)
        for (int32_t y = 0; y < r->height; ++y) {
            const size_t at = size_t(p) * r->planeBytes + size_t(y) * size_t(r->rowBytes);
            if (std::memcmp(a + at, b + at, size_t(r->rowBytes)) != 0) return y;
        }
    return -1;
}

// Applies the next delta; the planes of the frame it produces, or null.
uint8_t* DecodeNextDelta(vcIffAnimReader* r) {
    vcFileStream* s = r->stream;
    if (TerminationSignal()) return nullptr;
    uint8_t tag[4];
    uint32_t formLength = 0;
    if (!ReadChunkHead(s, tag, &formLength) || !Tag(tag, "FORM")) return nullptr;
    vcAnimHeader h;
    uint32_t dltaLength = 0;
    if (!ReadDeltaHead(r, true, &h, &dltaLength)) return nullptr;
    // The DLTA whole; a length past the end of the file is short data.
    const int64_t here = SeekFileStream(s, 0, SEEKMODE_CURRENT);
    const int64_t size = GetFileStreamSize(s);
    const int64_t bytes = Even(dltaLength);
    if (size >= 0 && here >= 0 && bytes > size - here) return nullptr;
    if (bytes < 64 || bytes > int64_t(INT32_MAX)) return nullptr;
    // One buffer serves every delta, grown to the largest.
    if (size_t(bytes) > r->deltaCapacity) {
        FreeHostMem(r->delta);
        r->deltaCapacity = 0;
        if (!(r->delta = static_cast<uint8_t*>(AllocHostMem(size_t(bytes) + kDeltaSlack, 0)))) return nullptr;
        r->deltaCapacity = size_t(bytes);
    }
    uint8_t* data = r->delta;
    if (ReadFileStream(s, data, size_t(bytes)) != size_t(bytes)) return nullptr;
    std::memset(data + bytes, 0, kDeltaSlack);
    r->deltaFrame++;

    uint8_t* target = r->buffers[r->bufferIndex];
    if (h.interleave == 0) r->bufferIndex ^= 1;
    const bool field = (h.operation == 100 || h.operation == 101) && (h.bits & kFieldDelta);
    const size_t all = r->planeBytes * size_t(r->planes);
    if (field && (r->fieldMode == 0 || r->deinterlace == DEINTERLACE_DEFAULT)) {
        if (!r->fieldCopy && !(r->fieldCopy = AllocPlanes(r))) return nullptr;
        // While the field is unknown the copy shows what this delta
        // changes; afterwards it is the picture before this field.
        std::memcpy(r->fieldCopy, r->fieldMode == 0 ? target : r->buffers[r->bufferIndex], all);
    }
    DeltaData d{data, size_t(bytes)};
    for (int32_t p = 0; p < r->planes && p < 8; ++p) {
        if (BE32(data + 4 * p) == 0) continue;
        if (!DecodePlane(r, h, &d, p, target + size_t(p) * r->planeBytes)) return nullptr;
    }
    if (field && r->fieldMode == 0) {
        const int64_t row = FirstChangedRow(r, target, r->fieldCopy);
        if (row >= 0) r->fieldMode = int32_t(2 - (row & 1));
    }
    return target;
}

void FreeReader(vcIffAnimReader* r) {
    if (!r) return;
    FreeHostMem(r->firstFrame);
    FreeHostMem(r->chunky);
    FreeHostMem(r->fieldCopy);
    FreeHostMem(r->fieldChunky);
    FreeHostMem(r->buffers[0]);
    FreeHostMem(r->buffers[1]);
    FreeHostMem(r->jiffies);
    FreeHostMem(r->delta);
    if (r->stream) CloseFileStream(r->stream);
    FreeHostMem(r);
}

// The ILBM first frame: header chunks up to BODY and the body. The
// stream ends just after the body's data; *bodyEnd is where the chunk
// ends.
bool ReadFirstFrame(vcIffAnimReader* r, int32_t deinterlace, int64_t* bodyEnd) {
    vcFileStream* s = r->stream;
    if (SeekFileStream(s, 24, SEEKMODE_BEGINNING) < 0) return false;
    int32_t colours = 0;
    uint8_t tag[4];
    uint32_t length = 0;
    bool body = false;
    while (!body) {
        if (!ReadChunkHead(s, tag, &length)) return false;
        uint8_t d[40];
        if (Tag(tag, "BODY")) {
            body = true;
        } else if (Tag(tag, "BMHD")) {
            if (!ReadChunkData(s, length, d, 20)) return false;
            r->width = int32_t(BE16(d));
            r->height = int32_t(BE16(d + 2));
            r->planes = d[8];
            r->masking = d[9];
            r->compression = d[10];
            r->transparentColour = int32_t(BE16(d + 12));
        } else if (Tag(tag, "ANHD")) {
            if (!ReadChunkData(s, length, d, sizeof d)) return false;
            vcAnimHeader h;
            ReadHeader(d, &h);
            r->jiffies[0] = h.reltime;
        } else if (Tag(tag, "CMAP")) {
            if (!ReadPalette(r, length, &colours)) return false;
        } else if (Tag(tag, "DPAN")) {
            if (!ReadChunkData(s, length, d, 8)) return false;
            r->frameCount = int32_t(BE16(d + 2));
            r->hasFrameCount = 1;
        } else if (Tag(tag, "CAMG")) {
            if (!ReadChunkData(s, length, d, 4)) return false;
            const uint32_t modes = BE32(d);
            r->extraHalfBrite = (modes & 0x80) ? 1 : 0;
            if (modes & 0x800) (r->planes < 7 ? r->ham6 : r->ham8) = 1;
        } else if (SeekFileStream(s, Even(length), SEEKMODE_CURRENT) < 0) {
            return false;
        }
    }
    // CAMG may follow the planes count of BMHD; HAM6 or HAM8 by the planes.
    if (r->ham6 || r->ham8) {
        r->ham6 = r->planes < 7 ? 1 : 0;
        r->ham8 = r->planes < 7 ? 0 : 1;
    }
    if (r->extraHalfBrite) AddHalfBrite(r, colours);
    // Frames are handed on as 32-bit words of int-sized buffers.
    if (r->width < 1 || r->height < 1 || r->planes < 1 || r->planes > 8 ||
        uint64_t(r->width) * uint64_t(r->height) * 4 > uint64_t(INT32_MAX))
        return false;
    // The first frame's body must be able to fill the planes it asks for.
    if (!IlbmBodyFits(s, r->width, r->height, r->planes, r->masking, r->compression)) return false;
    std::memcpy(r->firstPalette, r->palette, sizeof r->palette);
    r->rowBytes = 2 * ((r->width + 15) / 16);
    r->planeBytes = size_t(r->rowBytes) * size_t(r->height);
    r->deinterlace = deinterlace;
    r->firstFrame = AllocPlanes(r);
    r->buffers[0] = AllocPlanes(r);
    r->buffers[1] = AllocPlanes(r);
    r->chunky = static_cast<uint8_t*>(AllocHostMem(size_t(r->width) * size_t(r->height), 1));
    if (!r->firstFrame || !r->buffers[0] || !r->buffers[1] || !r->chunky) return false;
    const int64_t bodyStart = SeekFileStream(s, 0, SEEKMODE_CURRENT);
    *bodyEnd = bodyStart + Even(length);
    const int ok = r->compression == 0
                       ? ReadIlbmBodyRaw(s, r->firstFrame, r->width, r->height, r->planes, r->masking)
                       : ReadIlbmBodyByteRun1(s, r->firstFrame, length, r->width, r->height, r->planes, r->masking);
    return ok != 0;
}

bool FormAt(vcFileStream* s, int64_t offset) {
    uint8_t tag[4];
    return SeekFileStream(s, offset, SEEKMODE_BEGINNING) >= 0 && ReadFileStream(s, tag, 4) == 4 && Tag(tag, "FORM");
}

// Where the first delta's FORM starts; -1 when there is none.
int64_t FindFirstDelta(vcFileStream* s, int64_t bodyEnd) {
    uint8_t length[4];
    if (SeekFileStream(s, 16, SEEKMODE_BEGINNING) < 0 || ReadFileStream(s, length, 4) != 4) return -1;
    const int64_t offset = 20 + Even(BE32(length));
    const int64_t size = GetFileStreamSize(s);
    if (size >= 0 && offset != size && FormAt(s, offset)) return offset;
    return FormAt(s, bodyEnd) ? bodyEnd : -1;
}

// 1 + the FORMs from the first delta on (less the two loop frames of
// offset-run anims); 0 when something else is found there.
int32_t CountFrames(vcIffAnimReader* r) {
    vcFileStream* s = r->stream;
    SeekFileStream(s, r->firstDelta, SEEKMODE_BEGINNING);
    int64_t count = 1;
    uint8_t tag[4];
    uint32_t length = 0;
    while (ReadChunkHead(s, tag, &length)) {
        if (!Tag(tag, "FORM")) return 0;
        if (++count > INT32_MAX) return 0;
        if (SeekFileStream(s, Even(length), SEEKMODE_CURRENT) < 0) return 0;
    }
    SeekFileStream(s, r->firstDelta + 8, SEEKMODE_BEGINNING);
    vcAnimHeader h;
    uint32_t dlta = 0;
    if (ReadDeltaHead(r, false, &h, &dlta) && (h.operation == 100 || h.operation == 101)) count -= 2;
    return int32_t(count);
}

}  // namespace

vcIffAnimReader* OpenIffAnim(vcFileStream* stream, int32_t deinterlace, int32_t* width, int32_t* height,
                             int32_t* frames, int32_t loadTransparency) {
    auto* r = static_cast<vcIffAnimReader*>(AllocHostMem(sizeof(vcIffAnimReader), 1));
    if (!r) {
        CloseFileStream(stream);
        return nullptr;
    }
    r->stream = stream;
    r->loadTransparency = loadTransparency;
    r->jiffies = static_cast<uint32_t*>(AllocHostMem(sizeof(uint32_t) * kJiffies, 1));
    int64_t bodyEnd = 0;
    if (!r->jiffies || !ReadFirstFrame(r, deinterlace, &bodyEnd) || (r->firstDelta = FindFirstDelta(stream, bodyEnd)) < 0) {
        FreeReader(r);
        return nullptr;
    }
    if (!r->hasFrameCount) r->frameCount = CountFrames(r);
    // Every frame after the first is a FORM of its own.
    const int64_t size = GetFileStreamSize(stream);
    if (size >= 0 && !DeclaredFits(uint64_t(r->frameCount > 1 ? r->frameCount - 1 : 0), size - r->firstDelta,
                                   {1, kShortestForm})) {
        FreeReader(r);
        return nullptr;
    }
    // The first delta must be one this reader decodes.
    SeekFileStream(stream, r->firstDelta + 8, SEEKMODE_BEGINNING);
    vcAnimHeader h;
    uint32_t dlta = 0;
    if (r->frameCount < 1 || !ReadDeltaHead(r, false, &h, &dlta)) {
        FreeReader(r);
        return nullptr;
    }
    if ((h.operation == 100 || h.operation == 101) && (h.bits & kFieldDelta)) {
        // Which field the deltas start with shows in the rows they change.
        Rewind(r);
        int32_t decoded = 0;
        while (r->fieldMode == 0) {
            if (!DecodeNextDelta(r)) {
                FreeReader(r);
                return nullptr;
            }
            ++decoded;
        }
        r->fieldParity = decoded & 1;
        if (r->fieldMode == 1) r->fieldParity ^= 1;
        if (deinterlace == DEINTERLACE_DEFAULT &&
            !(r->fieldChunky = static_cast<uint8_t*>(AllocHostMem(size_t(r->width) * size_t(r->height), 1)))) {
            FreeReader(r);
            return nullptr;
        }
    }
    Rewind(r);
    r->nextFrame = 0;
    *width = r->width;
    *height = r->height;
    *frames = r->frameCount;
    return r;
}

uint32_t* LoadIffAnimFrame(vcIffAnimReader* r, int32_t i, int32_t* transparency) {
    if (transparency) *transparency = 0;
    if (i < 0 || i >= r->frameCount) return nullptr;
    if (r->nextFrame > i) {
        Rewind(r);
        r->nextFrame = 0;
    }
    // Frames skipped on the way are decoded without being shown.
    for (int32_t k = r->nextFrame > 1 ? r->nextFrame : 1; k < i; ++k)
        if (!DecodeNextDelta(r)) {
            Rewind(r);
            r->nextFrame = 0;
            return nullptr;
        }
    r->nextFrame = i + 1;
    const uint8_t* planes = r->firstFrame;
    if (i == 0) {
        std::memcpy(r->palette, r->firstPalette, sizeof r->palette);
    } else if (!(planes = DecodeNextDelta(r))) {
        Rewind(r);
        r->nextFrame = 0;
        return nullptr;
    }
    const size_t pixels = size_t(r->width) * size_t(r->height);
    std::memset(r->chunky, 0, pixels);
    PlanarToChunky(planes, r->width, r->height, r->planes, r->rowBytes, r->chunky, r->width);
    // A field delta met after the first one makes a field anim too.
    if (r->fieldMode != 0 && r->deinterlace == DEINTERLACE_DEFAULT && !r->fieldChunky &&
        !(r->fieldChunky = static_cast<uint8_t*>(AllocHostMem(pixels, 1))))
        return nullptr;
    if (r->fieldMode != 0) {
        if (r->deinterlace == DEINTERLACE_DEFAULT) {
            std::memset(r->fieldChunky, 0, pixels);
            PlanarToChunky(r->fieldCopy, r->width, r->height, r->planes, r->rowBytes, r->fieldChunky, r->width);
        }
        const bool sel = r->fieldParity ? (i & 1) != 0 : ((i + 1) & 1) != 0;
        const size_t w = size_t(r->width);
        for (int32_t y = 0; y < r->height; ++y) {
            if (((sel ? y : y + 1) & 1) == 0) continue;
            uint8_t* row = r->chunky + size_t(y) * w;
            if (r->deinterlace == DEINTERLACE_DEFAULT) {
                std::memcpy(row, r->fieldChunky + size_t(y) * w, w);
                continue;
            }
            // The neighbouring line of the shown field, inside the picture.
            int32_t from = sel ? y - 1 : y + 1;
            if (from >= r->height) from = y - 1;
            if (from >= 0) std::memcpy(row, r->chunky + size_t(from) * w, w);
        }
    }
    auto* out = static_cast<uint32_t*>(AllocHostMem(pixels * sizeof(uint32_t), 0));
    if (!out) return nullptr;
    if (r->ham6) ConvertHam6ToARGB(r->chunky, out, r->palette, r->width, r->height);
    else if (r->ham8) ConvertHam8ToARGB(r->chunky, out, r->palette, r->width, r->height);
    else ChunkyToARGB(r->chunky, out, r->palette, r->width, r->height);
    if (r->loadTransparency && r->masking == 2) {
        const uint32_t tc = uint32_t(r->transparentColour);
        const uint32_t hamKey = (tc << 12) | tc;
        for (size_t k = 0; k < pixels; ++k) {
            if (r->ham6 || r->ham8) {
                out[k] = (out[k] & 0xFFFFFF) == hamKey ? hamKey : (out[k] & 0xFFFFFF) | 0xFF000000u;
            } else {
                out[k] = (out[k] & 0xFFFFFF) | (r->chunky[k] != tc ? 0xFF000000u : 0u);
            }
        }
        if (transparency) *transparency = 1;
    }
    if (r->nextFrame >= r->frameCount) {
        Rewind(r);
        r->nextFrame = 0;
    }
    return out;
}

int32_t GetIffAnimFrameDelay(const vcIffAnimReader* r, int32_t frame) {
    if (frame < 0 || frame >= kJiffies) return 0;
    const uint64_t ms = uint64_t(r->jiffies[frame]) * 1000 / 60;
    return ms > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(ms);
}

void CloseIffAnim(vcIffAnimReader* r) { FreeReader(r); }

void RewindIffAnim(vcIffAnimReader* r) {
    Rewind(r);
    r->nextFrame = 0;
}

const uint8_t* DecodeNextIffAnimDelta(vcIffAnimReader* r) {
    r->nextFrame = r->deltaFrame + 1;
    return DecodeNextDelta(r);
}
