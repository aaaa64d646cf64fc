/*
 * Finds a picture's kind, size, transparency and orientation from its headers, without decoding
 * pixels. IdentifyImageStream loads the head of the stream, lets FindPictureFormat choose the
 * format and calls that format's readHeader. The ILBM, BMP and GIF readers work from the head
 * alone, while JPEG and TIFF seek through the stream and PNG does so only for palette pictures.
 * Results go straight to the caller's variables through vcPictureHeader.
 */
#include "media/codecs/image_identify.h"

#include <cstring>

#include "core/streams/file_stream.h"
#include "media/codecs/bmp_reader.h"
#include "media/codecs/picture_formats.h"

namespace {

constexpr size_t HEAD_BYTES = PICTURE_HEAD_BYTES;
// Tags searched in the head are looked for up to here.
constexpr size_t TAG_SEARCH_END = 1015;

// These build numbers from single bytes, so neither the host's byte order nor the alignment of p
// matters.
uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Be32(const uint8_t* p) { return Be16(p) << 16 | Be16(p + 2); }
uint32_t Le16(const uint8_t* p) { return uint32_t(p[1]) << 8 | p[0]; }
uint32_t Le32(const uint8_t* p) { return Le16(p + 2) << 16 | Le16(p); }

// The offset of a 4-byte tag at 0..TAG_SEARCH_END of the head, or -1.
int FindTag(const uint8_t* head, const char* tag) {
    // A match may lie as late as 1015 and ReadIlbmHeader looks 17 bytes past it, so the head must
    // be readable up to index 1032.
    for (size_t i = 0; i <= TAG_SEARCH_END; ++i)
        if (std::memcmp(head + i, tag, 4) == 0) return int(i);
    return -1;
}

// Reads exactly n bytes; false at the end of the data.
bool Read(vcFileStream* s, void* buffer, size_t n) { return ReadFileStream(s, buffer, n) == n; }
bool ReadBe16(vcFileStream* s, uint32_t* out) {
    uint8_t b[2];
    if (!Read(s, b, 2)) return false;
    *out = Be16(b);
    return true;
}
int64_t Position(vcFileStream* s) { return SeekFileStream(s, 0, SEEKMODE_CURRENT); }
// Refusing negative distances makes a segment length below 2 an error instead of a step backwards.
bool Skip(vcFileStream* s, int64_t n) { return n >= 0 && SeekFileStream(s, n, SEEKMODE_CURRENT) >= 0; }

struct ByteOrder {
    bool big;
    uint32_t U16(const uint8_t* p) const { return big ? Be16(p) : Le16(p); }
    uint32_t U32(const uint8_t* p) const { return big ? Be32(p) : Le32(p); }
};

// One Exif segment (after its marker): the orientation from IFD0 when it
// is still 0. Leaves the stream after the segment.
bool ReadExifSegment(vcFileStream* s, int32_t* orientation, int* byteOrder) {
    uint32_t length = 0;
    if (!ReadBe16(s, &length)) return false;
    const int64_t start = Position(s);
    // The length counts its own two bytes, which are already read: with start 24 and length 100
    // the segment ends at 122.
    const int64_t end = start + int64_t(length) - 2;
    uint8_t id[6];
    if (Read(s, id, 6) && std::memcmp(id, "Exif", 4) == 0) {
        const int64_t tiff = Position(s);
        uint8_t header[8];
        if (Read(s, header, 8)) {
            if (header[0] == 'I' && header[1] == 'I') *byteOrder = 0;
            else if (header[0] == 'M' && header[1] == 'M') *byteOrder = 1;
            // Still -1 when no segment so far has named a byte order; the directory is then left
            // alone.
            if (*byteOrder >= 0) {
                const ByteOrder order{*byteOrder == 1};
                uint8_t word[2];
                // Offsets inside Exif data count from the TIFF header, not from the start of the
                // file.
                if (SeekFileStream(s, tiff + order.U32(header + 4), SEEKMODE_BEGINNING) >= 0 && Read(s, word, 2)) {
                    // Stops at the first nonzero orientation. A nonzero value on entry keeps the
                    // tag from being read at all, so the caller has to start it at 0.
                    for (uint32_t count = order.U16(word); count > 0 && *orientation == 0; --count) {
                        uint8_t entry[12];
                        if (!Read(s, entry, 12)) break;
                        // Tag 0x0112 is the orientation, a 16-bit value stored in the entry itself
                        // at byte 8.
                        if (order.U16(entry) == 0x0112) *orientation = int32_t(order.U16(entry + 8));
                    }
                }
            }
        }
    }
    // Done however far the parsing got, so the marker scan resumes behind the segment.
    return SeekFileStream(s, end, SEEKMODE_BEGINNING) >= 0;
}

// The frame header's size, after the JPEG's start marker.
vcErrorCode IdentifyJpeg(vcFileStream* s, int32_t* width, int32_t* height, int32_t* orientation) {
    int byteOrder = -1;
    if (SeekFileStream(s, 2, SEEKMODE_BEGINNING) < 0) return ERR_LOADPICTURE2;
    uint8_t first[2];
    if (!Read(s, first, 2)) return ERR_LOADPICTURE2;
    if (first[0] == 0xFF && first[1] == 0xE1) {
        if (!ReadExifSegment(s, orientation, &byteOrder)) return ERR_LOADPICTURE2;
    } else {
        // Any other first segment: its own length follows the marker.
        uint32_t length = 0;
        // The length includes its own two bytes: a segment of 16 has 14 more to skip.
        if (!ReadBe16(s, &length) || !Skip(s, int64_t(length) - 2)) return ERR_LOADPICTURE2;
    }
    for (;;) {
        uint8_t b = 0;
        // Scans to the next 0xFF, then past any further 0xFF, since a marker may be preceded by
        // fill bytes.
        do {
            if (!Read(s, &b, 1)) return ERR_LOADPICTURE2;
        } while (b != 0xFF);
        do {
            if (!Read(s, &b, 1)) return ERR_LOADPICTURE2;
        } while (b == 0xFF);
        // 0xFF followed by 0 is a stuffed data byte, not a marker.
        if (b == 0x00) continue;
        // Frame headers lie in 0xC0 to 0xCE, but 0xC4 and 0xCC in that range define coding tables
        // and carry no size.
        if ((b >= 0xC0 && b <= 0xCE && b != 0xC4 && b != 0xCC) || b == 0xDE) {
            // Two bytes of length and one of precision come first, then the height at 3 and the
            // width at 5.
            uint8_t frame[7];
            if (!Read(s, frame, 7)) return ERR_LOADPICTURE2;
            *height = int32_t(Be16(frame + 3));
            *width = int32_t(Be16(frame + 5));
            // Orientations 5 to 8 turn the picture a quarter, so the sides are swapped to give the
            // size as shown. This works only for an Exif segment that precedes the frame header.
            if (*orientation > 4) {
                const int32_t t = *width;
                *width = *height;
                *height = t;
            }
            return 0;
        }
        if (b == 0xE1) {
            if (!ReadExifSegment(s, orientation, &byteOrder)) return ERR_LOADPICTURE2;
            continue;
        }
        uint32_t length = 0;
        if (!ReadBe16(s, &length) || !Skip(s, int64_t(length) - 2)) return ERR_LOADPICTURE2;
    }
}

vcErrorCode IdentifyTiff(vcFileStream* s, bool big, int32_t* width, int32_t* height, int32_t* hasAlpha) {
    const ByteOrder order{big};
    uint8_t word[4];
    if (SeekFileStream(s, 4, SEEKMODE_BEGINNING) < 0 || !Read(s, word, 4)) return ERR_LOADPICTURE2;
    // The word at offset 4 says where the first directory lies; only that directory is read.
    if (SeekFileStream(s, order.U32(word), SEEKMODE_BEGINNING) < 0 || !Read(s, word, 2)) return ERR_LOADPICTURE2;
    const uint32_t count = order.U16(word);
    if (count == 0) return ERR_LOADPICTURE2;
    // -1 marks a tag not seen. Both sides are required, while a missing photometric or sample
    // count just means no alpha, which takes RGB (2) with four samples.
    int32_t w = -1, h = -1, photometric = -1, samples = -1;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t entry[12];
        // A directory cut short isn't an error by itself; the tags found up to here decide.
        if (!Read(s, entry, 12)) break;
        const int32_t value = int32_t(order.U16(entry + 8));
        switch (order.U16(entry)) {
        case 256: w = value; break;
        case 257: h = value; break;
        case 262: photometric = value; break;
        case 277: samples = value; break;
        default: break;
        }
    }
    if (w < 0 || h < 0) return ERR_LOADPICTURE2;
    *width = w;
    *height = h;
    *hasAlpha = photometric == 2 && samples == 4;
    return 0;
}

// The transparency flag of the first graphic control block in the head.
int32_t GifTransparency(const uint8_t* head) {
    // The signature and screen descriptor take 13 bytes. A global colour table follows if the top
    // flag bit is set: low bits of 7 mean 256 colours, 768 bytes, and move pos to 781.
    size_t pos = 13;
    if (head[10] & 0x80) {
        pos = 13 + 3 * (size_t(1) << ((head[10] & 7) + 1));
        if (pos > 799) return 0;
    }
    // Only extension blocks are walked; the first other block, such as an image, ends the search
    // with 0.
    while (pos + 3 < HEAD_BYTES && head[pos] == 0x21) {
        if (head[pos + 1] == 0xF9 && head[pos + 2] > 3) return head[pos + 3] & 1;
        pos += 2;
        // Each sub-block is a length byte and that many data bytes, and a length of 0 closes the
        // extension.
        while (pos < HEAD_BYTES && head[pos] != 0) {
            pos += size_t(head[pos]) + 1;
            if (pos > 999) return 0;
        }
        ++pos;
        if (pos > 999) return 0;
    }
    return 0;
}

// Walks the chunks of a palette PNG from offset 8 for a tRNS.
bool PaletteHasTransparency(vcFileStream* s) {
    if (SeekFileStream(s, 8, SEEKMODE_BEGINNING) < 0) return false;
    for (;;) {
        uint8_t chunk[8];
        if (!Read(s, chunk, 8)) return false;
        if (std::memcmp(chunk + 4, "tRNS", 4) == 0) return true;
        if (std::memcmp(chunk + 4, "IEND", 4) == 0) return false;
        // The chunk length covers the data alone, so the 4-byte checksum is added to the skip.
        if (!Skip(s, int64_t(Be32(chunk)) + 4)) return false;
    }
}

}  // namespace

vcErrorCode ReadIlbmHeader(vcFileStream*, int64_t, const uint8_t* head, const vcPictureHeader* out) {
    const int at = FindTag(head, "BMHD");
    if (at < 0) return ERR_LOADPICTURE2;
    *out->width = int32_t(Be16(head + at + 8));
    *out->height = int32_t(Be16(head + at + 10));
    *out->hasAlpha = 0;
    // Counted from the tag, masking follows 8 bytes of tag and length, 8 of size and position and
    // 1 of plane count. The value 2 means a transparent colour.
    if (out->transparent) *out->transparent = head[at + 17] == 2 ? 1 : 0;
    return 0;
}

vcErrorCode ReadJpegHeader(vcFileStream* s, int64_t start, const uint8_t*, const vcPictureHeader* out) {
    SeekFileStream(s, start, SEEKMODE_BEGINNING);
    if (vcErrorCode err = IdentifyJpeg(s, out->width, out->height, out->orientation)) return err;
    *out->hasAlpha = 0;
    return 0;
}

vcErrorCode ReadPngHeader(vcFileStream* s, int64_t, const uint8_t* head, const vcPictureHeader* out) {
    const int at = FindTag(head, "IHDR");
    // PNG sides are 31-bit numbers.
    if (at < 0 || Be32(head + at + 4) > uint32_t(INT32_MAX) || Be32(head + at + 8) > uint32_t(INT32_MAX))
        return ERR_LOADPICTURE2;
    *out->width = int32_t(Be32(head + at + 4));
    *out->height = int32_t(Be32(head + at + 8));
    // Types 4 and 6 have an alpha channel. Type 3 counts only if a tRNS chunk exists, and the
    // chunk walk runs for that type alone.
    const uint8_t colourType = head[at + 13];
    *out->hasAlpha = colourType == 4 || colourType == 6 || (colourType == 3 && PaletteHasTransparency(s));
    return 0;
}

vcErrorCode ReadBmpHeader(vcFileStream*, int64_t, const uint8_t* head, const vcPictureHeader* out) {
    // Cast to signed because a BMP may store a negative height for rows that run top down.
    if (!BmpHeaderSize(int32_t(Le32(head + 18)), int32_t(Le32(head + 22)), out->width, out->height))
        return ERR_LOADPICTURE2;
    *out->hasAlpha = 0;
    return 0;
}

vcErrorCode ReadTiffHeader(vcFileStream* s, int64_t, const uint8_t* head, const vcPictureHeader* out) {
    // TIFF data starts with "MM" when big-endian, so one letter settles the byte order.
    return IdentifyTiff(s, head[0] == 'M', out->width, out->height, out->hasAlpha);
}

vcErrorCode ReadGifHeader(vcFileStream*, int64_t, const uint8_t* head, const vcPictureHeader* out) {
    *out->width = int32_t(Le16(head + 6));
    *out->height = int32_t(Le16(head + 8));
    *out->hasAlpha = 0;
    if (out->transparent) *out->transparent = GifTransparency(head);
    return 0;
}

vcErrorCode IdentifyImageStream(vcFileStream* s, uint32_t* kind, int32_t* width, int32_t* height, int32_t* hasAlpha,
                                int32_t* transparent, int32_t* orientation) {
    // Zeroed, so that a file shorter than the head reads as zeros behind its end; the slack gives
    // the header readers room past HEAD_BYTES.
    uint8_t head[HEAD_BYTES + PICTURE_HEAD_SLACK] = {};
    const int64_t start = Position(s);
    ReadFileStream(s, head, HEAD_BYTES);
    const vcPictureFormat* format = FindPictureFormat(head);
    if (!format || !format->readHeader) return ERR_LOADPICTURE2;
    const vcPictureHeader out{width, height, hasAlpha, transparent, orientation};
    // *kind is set only on success, but a failing reader may already have changed other outputs,
    // as an Exif orientation found before a broken JPEG segment shows.
    if (vcErrorCode err = format->readHeader(s, start, head, &out)) return err;
    *kind = format->kind;
    return 0;
}
