/*
 * Encodes planar pictures as an IFF ANIM file. The first frame goes out whole, row by row, and
 * each later frame as a delta against an earlier one. For a delta, changed planes are cut into
 * vertical columns, the columns are compared with the reference frame, and the differences become
 * skip, literal and repeat operations in the layout the chosen method needs. Chunks are assembled
 * in memory from the inside out, because each size precedes its contents. The writer at the end
 * stores the finished bytes.
 */
#include "support/iff_anim_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace vctest {

// Planes lie one after another, each with its rows top to bottom, and start zeroed. All frames of
// one animation need the same size and plane count, since the delta code indexes both pictures
// with one set of offsets.
IffPlanes::IffPlanes(int w, int h, int planeCount)
    : width(w), height(h), planes(planeCount), bytes(size_t(RowBytes()) * size_t(h) * size_t(planeCount)) {}

// Bit p of the value goes to plane p, and the leftmost pixel is the top bit of its byte. For x =
// 10 that is byte 1, mask 0x80 >> 2 = 0x20; value 5 sets it in planes 0 and 2 and clears it in the
// others. Coordinates are not checked.
void IffPlanes::SetPixel(int x, int y, int value) {
    for (int p = 0; p < planes; ++p) {
        uint8_t& b = bytes[(size_t(p) * height + y) * RowBytes() + size_t(x >> 3)];
        const uint8_t bit = uint8_t(0x80 >> (x & 7));
        b = (value >> p & 1) ? uint8_t(b | bit) : uint8_t(b & ~bit);
    }
}

int IffPlanes::Pixel(int x, int y) const {
    int v = 0;
    for (int p = 0; p < planes; ++p)
        v |= ((bytes[(size_t(p) * height + y) * RowBytes() + size_t(x >> 3)] >> (7 - (x & 7))) & 1) << p;
    return v;
}

void IffPlanes::Fill(int value) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) SetPixel(x, y, value);
}

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low n bytes, highest first; anything above them is dropped, which is what lets a
// negative count be stored in two or four bytes.
void Put(Bytes* out, uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out->push_back(uint8_t(v >> (8 * i)));
}
void PutTag(Bytes* out, const char* tag) { out->insert(out->end(), tag, tag + 4); }
void PutChunk(Bytes* out, const char* tag, const Bytes& data) {
    PutTag(out, tag);
    Put(out, data.size(), 4);
    out->insert(out->end(), data.begin(), data.end());
    // Chunks are padded to an even length, but the pad byte is not part of the size written above.
    if (data.size() & 1) out->push_back(0);
}
void PutForm(Bytes* out, const char* type, const Bytes& chunks) {
    Bytes body;
    PutTag(&body, type);
    body.insert(body.end(), chunks.begin(), chunks.end());
    PutChunk(out, "FORM", body);
}

uint64_t Get(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

// One plane's rows of one column of `item` bytes: the new values and
// whether each row changed.
struct Column {
    std::vector<uint64_t> values;
    std::vector<bool> changed;
};

// Whether a row changed is judged on the plain values even when the exclusive-or is what gets
// stored, so both modes yield the same changed rows.
Column ReadColumn(const IffPlanes& now, const IffPlanes& before, int p, int byte, int item, bool exclusiveOr) {
    Column c;
    const size_t rowBytes = size_t(now.RowBytes());
    for (int y = 0; y < now.height; ++y) {
        const size_t at = (size_t(p) * now.height + y) * rowBytes + size_t(byte);
        const uint64_t v = Get(&now.bytes[at], item), old = Get(&before.bytes[at], item);
        c.values.push_back(exclusiveOr ? v ^ old : v);
        c.changed.push_back(v != old);
    }
    return c;
}

// Ops of a vertical column: {kind, count, first row}; kind 0 skip, 1
// literal run, 2 repeat.
struct Op {
    int kind;
    uint64_t count;
    int row;
};

// Cuts a column into operations, none longer than its limit. Take eight rows where 0 and 1 are
// unchanged, 2 to 5 become A, 6 becomes B and 7 is unchanged: the result is skip 2, repeat 4,
// literal 1, and nothing for row 7. An unchanged column gives no operations.
std::vector<Op> ColumnOps(const Column& c, uint64_t maxSkip, uint64_t maxLiteral, uint64_t maxRepeat) {
    std::vector<Op> ops;
    const int n = int(c.values.size());
    // Rows past the last change need no op.
    int end = n;
    while (end > 0 && !c.changed[size_t(end - 1)]) --end;
    int y = 0;
    while (y < end) {
        if (!c.changed[size_t(y)]) {
            int k = y;
            while (k < end && !c.changed[size_t(k)] && uint64_t(k - y) < maxSkip) ++k;
            ops.push_back({0, uint64_t(k - y), y});
            y = k;
            continue;
        }
        int same = y;
        while (same < end && c.changed[size_t(same)] && c.values[size_t(same)] == c.values[size_t(y)] &&
               uint64_t(same - y) < maxRepeat)
            ++same;
        // One or two equal rows are left to the literal run below.
        if (same - y >= 3) {
            ops.push_back({2, uint64_t(same - y), y});
            y = same;
            continue;
        }
        // Runs on to the next unchanged row or the limit, even across equal values, so a repeat is
        // only found where an operation starts.
        int k = y;
        while (k < end && c.changed[size_t(k)] && uint64_t(k - y) < maxLiteral) ++k;
        ops.push_back({1, uint64_t(k - y), y});
        y = k;
    }
    return ops;
}

// Methods 5 and 8: ops and items inline.
void InlineColumn(Bytes* out, const Column& c, int opBytes, int item) {
    // The top bit of an operation marks a literal run, so skip and literal counts must stay below
    // it: 127 for one byte, 32767 for two. Zero announces a repeat, which is unambiguous because
    // no skip has length 0. The example in ColumnOps comes out as 3, 2, 0, 4, A, 0x81, B.
    const uint64_t top = uint64_t(1) << (8 * opBytes - 1);
    const std::vector<Op> ops = ColumnOps(c, top - 1, top - 1, opBytes == 1 ? 255 : (top << 1) - 1);
    Put(out, ops.size(), opBytes);
    for (const Op& op : ops) {
        if (op.kind == 0) {
            Put(out, op.count, opBytes);
        } else if (op.kind == 2) {
            Put(out, 0, opBytes);
            Put(out, op.count, opBytes);
            Put(out, c.values[size_t(op.row)], item);
        } else {
            Put(out, top | op.count, opBytes);
            for (uint64_t k = 0; k < op.count; ++k) Put(out, c.values[size_t(op.row) + k], item);
        }
    }
}

// Method 7: op bytes into one list, items into the other.
void ListColumn(Bytes* opList, Bytes* data, const Column& c, int item) {
    // Operations are single bytes here whatever the item size, hence the fixed limits. Both lists
    // must be filled in the same column order, as nothing else ties an item to its operation.
    const std::vector<Op> ops = ColumnOps(c, 127, 127, 255);
    Put(opList, ops.size(), 1);
    for (const Op& op : ops) {
        if (op.kind == 0) {
            Put(opList, op.count, 1);
        } else if (op.kind == 2) {
            Put(opList, 0, 1);
            Put(opList, op.count, 1);
            Put(data, c.values[size_t(op.row)], item);
        } else {
            Put(opList, 0x80 | op.count, 1);
            for (uint64_t k = 0; k < op.count; ++k) Put(data, c.values[size_t(op.row) + k], item);
        }
    }
}

// Methods 100 and 101: runs by byte offset, rows `rowStep` apart.
void OffsetRuns(Bytes* out, const IffPlanes& now, const IffPlanes& before, int p, bool longs, int rowStep) {
    const int item = longs ? 4 : 2;
    const int rowBytes = now.RowBytes();
    Bytes ops;
    uint64_t count = 0;
    for (int byte = 0; byte + item <= rowBytes; byte += item) {
        const Column c = ReadColumn(now, before, p, byte, item, false);
        // With a step of 2 the even rows are done first and then the odd ones, so no run mixes the
        // two fields.
        for (int first = 0; first < rowStep; ++first) {
            int y = first;
            while (y < now.height) {
                if (!c.changed[size_t(y)]) {
                    y += rowStep;
                    continue;
                }
                int k = y;
                while (k < now.height && c.changed[size_t(k)] && c.values[size_t(k)] == c.values[size_t(y)])
                    k += rowStep;
                const int repeats = (k - y) / rowStep;
                // Counted in bytes from the start of the plane: row 3, byte 4 at 40 bytes a row
                // gives 124.
                const uint64_t offset = uint64_t(y) * uint64_t(rowBytes) + uint64_t(byte);
                if (repeats >= 2) {
                    Put(&ops, uint64_t(repeats), longs ? 4 : 2);
                    if (!longs) Put(&ops, 0, 1);
                    Put(&ops, offset, longs ? 4 : 3);
                    Put(&ops, c.values[size_t(y)], item);
                    y = k;
                } else {
                    k = y;
                    while (k < now.height && c.changed[size_t(k)]) k += rowStep;
                    const int n = (k - y) / rowStep;
                    // A negative count marks a literal run, a positive one a repeat. Three rows
                    // are stored as FF FD in the short form and FF FF FF FD in the long form.
                    Put(&ops, uint64_t(-int64_t(n)), longs ? 4 : 2);
                    if (!longs) Put(&ops, 0, 1);
                    Put(&ops, offset, longs ? 4 : 3);
                    for (int r = y; r < k; r += rowStep) Put(&ops, c.values[size_t(r)], item);
                    y = k;
                }
                ++count;
            }
        }
    }
    // The number of runs comes first but is known only now, which is why they were collected
    // separately.
    Put(out, count, longs ? 4 : 2);
    out->insert(out->end(), ops.begin(), ops.end());
}

bool PlaneChanged(const IffPlanes& a, const IffPlanes& b, int p) {
    const size_t n = size_t(a.RowBytes()) * size_t(a.height);
    return std::memcmp(&a.bytes[size_t(p) * n], &b.bytes[size_t(p) * n], n) != 0;
}

Bytes Delta(const IffPlanes& now, const IffPlanes& before, const IffAnimOptions& o) {
    // The head is a table of sixteen 32-bit offsets counted from the start of the delta, so the
    // first changed plane gets 64. An entry left at 0 means the plane did not change.
    Bytes head(64, 0), body;
    auto offsetOf = [&] { return uint64_t(64 + body.size()); };
    auto setEntry = [&](int e, uint64_t v) {
        for (int i = 0; i < 4; ++i) head[size_t(4 * e + i)] = uint8_t(v >> (24 - 8 * i));
    };
    const int rowBytes = now.RowBytes();
    for (int p = 0; p < now.planes; ++p) {
        if (!PlaneChanged(now, before, p)) continue;
        setEntry(p, offsetOf());
        switch (o.method) {
        case 5:
            for (int byte = 0; byte < rowBytes; ++byte)
                InlineColumn(&body, ReadColumn(now, before, p, byte, 1, o.interleave == 1), 1, 1);
            break;
        case 7: {
            Bytes opList, data;
            const int item = o.longData ? 4 : 2;
            const int columns = o.longData ? now.width / 32 : now.width / 16;
            for (int c = 0; c < columns; ++c)
                ListColumn(&opList, &data, ReadColumn(now, before, p, c * item, item, false), item);
            body.insert(body.end(), opList.begin(), opList.end());
            // Keeps the item list at an even offset. The pad has to go in before the entry is
            // taken, or the entry would point at the pad.
            if (body.size() & 1) body.push_back(0);
            setEntry(p + 8, offsetOf());
            body.insert(body.end(), data.begin(), data.end());
            break;
        }
        case 8: {
            const int item = o.longData ? 4 : 2;
            const int columns = o.longData ? now.width / 32 : now.width / 16;
            for (int c = 0; c < columns; ++c)
                InlineColumn(&body, ReadColumn(now, before, p, c * item, item, false), item, item);
            // A width that is no multiple of 32 leaves a last column of 16-bit items with 16-bit
            // operations. At width 48 there is one long column, then this one at byte 4.
            if (o.longData && now.width % 32)
                InlineColumn(&body, ReadColumn(now, before, p, columns * 4, 2, false), 2, 2);
            break;
        }
        default: OffsetRuns(&body, now, before, p, o.method == 100, o.fieldDeltas ? 2 : 1);
        }
        if (body.size() & 1) body.push_back(0);
    }
    head.insert(head.end(), body.begin(), body.end());
    return head;
}

Bytes AnimHeader(int operation, uint32_t reltime, int interleave, uint32_t bits) {
    Bytes d(40, 0);
    d[0] = uint8_t(operation);
    for (int i = 0; i < 4; ++i) d[size_t(14 + i)] = uint8_t(reltime >> (24 - 8 * i));
    d[18] = uint8_t(interleave);
    for (int i = 0; i < 4; ++i) d[size_t(20 + i)] = uint8_t(bits >> (24 - 8 * i));
    return d;
}

// ByteRun1: repeats of three or more, literal runs otherwise, per row.
void ByteRun1(Bytes* out, const uint8_t* row, int n) {
    int i = 0;
    while (i < n) {
        int k = i;
        while (k < n && row[k] == row[i] && k - i < 128) ++k;
        if (k - i >= 3) {
            out->push_back(uint8_t(257 - (k - i)));
            out->push_back(row[i]);
            i = k;
            continue;
        }
        // Stops short of three equal bytes so that the next round can store them as a repeat.
        k = i;
        while (k < n && k - i < 128 && !(k + 2 < n && row[k] == row[k + 1] && row[k] == row[k + 2])) ++k;
        if (k == i) k = i + 1;
        out->push_back(uint8_t(k - i - 1));
        out->insert(out->end(), row + i, row + k);
        i = k;
    }
}

uint32_t Jiffies(const IffAnimOptions& o, size_t frame) { return frame < o.jiffies.size() ? o.jiffies[frame] : 0; }

}  // namespace

std::vector<uint8_t> EncodeIffAnim(const std::vector<IffPlanes>& frames, const IffAnimOptions& o) {
    // There must be at least one frame; its size and plane count describe the whole animation.
    const IffPlanes& first = frames.front();
    const int rowBytes = first.RowBytes();
    Bytes ilbm;
    Bytes bmhd(20, 0);
    bmhd[0] = uint8_t(first.width >> 8), bmhd[1] = uint8_t(first.width);
    bmhd[2] = uint8_t(first.height >> 8), bmhd[3] = uint8_t(first.height);
    bmhd[8] = uint8_t(first.planes);
    bmhd[9] = uint8_t(o.masking);
    bmhd[10] = o.compressBody ? 1 : 0;
    bmhd[12] = uint8_t(o.transparentColour >> 8), bmhd[13] = uint8_t(o.transparentColour);
    PutChunk(&ilbm, "BMHD", bmhd);
    PutChunk(&ilbm, "ANHD", AnimHeader(0, Jiffies(o, 0), 0, 0));
    Bytes cmap;
    for (uint32_t c : o.palette) Put(&cmap, c, 3);
    PutChunk(&ilbm, "CMAP", cmap);
    if (o.camg) {
        Bytes camg;
        Put(&camg, o.camg, 4);
        PutChunk(&ilbm, "CAMG", camg);
    }
    // A negative count leaves the chunk out, while 0 still writes it.
    if (o.dpanFrames >= 0) {
        Bytes dpan;
        Put(&dpan, 4, 2);
        Put(&dpan, uint64_t(o.dpanFrames), 2);
        Put(&dpan, 0, 4);
        PutChunk(&ilbm, "DPAN", dpan);
    }
    Bytes body;
    // The body interleaves the planes row by row, unlike the picture in memory, which holds one
    // whole plane after another. Each plane row is compressed by itself, so no run crosses a row
    // end.
    for (int y = 0; y < first.height; ++y)
        for (int p = 0; p < first.planes; ++p) {
            const uint8_t* row = &first.bytes[(size_t(p) * first.height + y) * rowBytes];
            if (o.compressBody) ByteRun1(&body, row, rowBytes);
            else body.insert(body.end(), row, row + rowBytes);
        }
    PutChunk(&ilbm, "BODY", body);
    Bytes forms;
    PutForm(&forms, "ILBM", ilbm);
    const uint32_t bits = (o.longData ? 1u : 0u) | (o.fieldDeltas ? 0x40u : 0u);
    for (size_t k = 1; k < frames.size(); ++k) {
        // Interleave 1 compares with the previous frame, any other value with the one two back, as
        // for a player alternating two buffers. Frames 1 and 2 then both build on frame 0, and
        // frame 3 on frame 1.
        const size_t back = o.interleave == 1 ? 1 : 2;
        const IffPlanes& before = frames[k >= back ? k - back : 0];
        Bytes chunks;
        PutChunk(&chunks, "ANHD", AnimHeader(o.method, Jiffies(o, k), o.interleave, bits));
        // A delta given by the caller for frame k, at index k - 1, is written unchanged; frames
        // beyond that list are encoded here.
        PutChunk(&chunks, "DLTA", k - 1 < o.rawDeltas.size() ? o.rawDeltas[k - 1] : Delta(frames[k], before, o));
        PutForm(&forms, "ILBM", chunks);
    }
    Bytes file;
    PutForm(&file, "ANIM", forms);
    return file;
}

bool WriteIffAnimFile(const std::string& path, const std::vector<IffPlanes>& frames, const IffAnimOptions& o) {
    const Bytes bytes = EncodeIffAnim(frames, o);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // False when the file could not be opened, since the stream then stays in its failed state
    // through the write.
    return bool(out);
}

}  // namespace vctest
