/*
 * Writes a Motion-JPEG AVI in which every frame carries a block of silent sound and a JPEG
 * picture. BeginAviWriter puts down a provisional header and opens the first RIFF segment,
 * WriteAviFrame appends frames, and FinishAviWriter writes the header again over the first with
 * the final totals. Sizes and index chunks are written as placeholders and patched later by
 * seeking back, so the output must be seekable. Frames are indexed twice: in standard index blocks
 * listed by a super index per stream, and, for the first segment, in an idx1 list gathered in a
 * temporary file. Failed writes only set a flag in the writer, which FinishAviWriter turns into an
 * error.
 */
#include "media/anim/avi_writer.h"

#include <cstring>

#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "core/text/strings_bounded.h"
#include "media/codecs/jpeg_codec.h"
#include "pixel/pixel_format.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/effects/scale_bitmap.h"

namespace {

// 24 bytes of fixed fields and 1022 entries of 16 bytes make 16376, the chunk size WriteSuperIndex
// states. The table has this length however few entries are used, which keeps the header the same
// size on both writes.
constexpr int32_t kSuperEntries = 1022;
// 24 bytes of fixed fields and 2044 entries of 8 bytes also make 16376; the 8-byte chunk header
// brings it to kIndexChunk. Changing this count means changing the sizes written in
// StartIndexBlock, WriteIndexChunk and CloseSegment too.
constexpr int32_t kIndexEntries = 2044;
constexpr uint32_t kIndexChunk = 16384;  // a standard index chunk, header included
constexpr uint64_t kFirstLimit = 1000000000, kLaterLimit = 2000000000;

// Shared by all writers. The first is read when a writer begins, the second each time a writer
// opens a further segment, so a change can still reach a writer already at work.
uint64_t firstLimit = kFirstLimit, laterLimit = kLaterLimit;

// The player's own comment, 152 bytes with its NUL.
const char kComment[152] = "Written by the Vellacort player 8 (Linux x86_64): Motion-JPEG anim frames with silent sound. "
                     "See the Vellacort web site for the player.";

// One standard index block: its absolute file offset and the number of the first frame in it. The
// block's frame count is not stored but worked out from the next entry.
struct SuperEntry {
    uint64_t offset;
    uint32_t firstFrame;
};

// The offset is relative to the segment's RIFF header and points at the chunk's data, past its
// 8-byte header.
struct IndexEntry {
    uint32_t offset, size;
};

}  // namespace

struct vcAviWriter {
    vcFileStream* out;
    vcFileStream* legacy;  // the idx1 entries, an unnamed temporary file
    // segmentFrames counts the current RIFF segment only and goes back to 0 in CloseSegment;
    // totalFrames runs through the whole file.
    uint32_t totalFrames, segmentFrames;
    uint32_t width, height, fps, quality, smooth, flags;
    uint8_t copyBuffer[16384];
    uint64_t totalData;
    // segmentVideo includes the pad bytes, because it goes into the movi list size; largestJpeg
    // does not.
    uint32_t segmentVideo, largestJpeg;
    uint32_t period;
    vcJpegBuffer* jpeg;
    // Not freed by itself; it may be used only while jpeg is not null.
    uint8_t* jpegData;
    uint32_t jpegSize;
    uint32_t sampleRate, samplesPerFrame, segmentSamples, totalSamples;
    uint8_t* silence;
    char title[1024];
    char fileName[1024];
    char companion[1024];
    uint32_t superUsed;
    SuperEntry super[2][kSuperEntries];  // sound, video
    // One count serves both streams, since each frame adds one sound and one video entry.
    uint32_t indexUsed, segmentBlocks;
    uint32_t blockOpen;  // the last index block still waits to be written
    IndexEntry index[2][kIndexEntries];
    // File offsets of the current segment's RIFF header and of its movi LIST header, and the
    // segment length past which the next frame opens a new segment.
    uint64_t base, movi, limit;
    uint32_t legacyOn;
    int failed;  // a write or seek went wrong
};

namespace {

// Little-endian output to one stream on behalf of a writer. A short write or failed seek sets the
// writer's failed flag, which is not cleared again, so callers can write long runs without
// checking each call.
struct Out {
    vcAviWriter* w;
    vcFileStream* s;
    void Bytes(const void* p, size_t n) {
        if (n && WriteFileStream(s, p, n) != n) w->failed = 1;
    }
    void Tag(const char* t) { Bytes(t, 4); }
    void U8(uint32_t v) {
        const uint8_t b = uint8_t(v);
        Bytes(&b, 1);
    }
    void U16(uint32_t v) {
        const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        Bytes(b, 2);
    }
    void U32(uint32_t v) {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        Bytes(b, 4);
    }
    void U64(uint64_t v) {
        U32(uint32_t(v));
        U32(uint32_t(v >> 32));
    }
    void Zeros(size_t n) {
        static const uint8_t zeros[256] = {};
        while (n) {
            const size_t k = n < sizeof zeros ? n : sizeof zeros;
            Bytes(zeros, k);
            n -= k;
        }
    }
    int64_t Tell() { return SeekFileStream(s, 0, SEEKMODE_CURRENT); }
    void Seek(int64_t at, int mode = SEEKMODE_BEGINNING) {
        if (SeekFileStream(s, at, mode) < 0) w->failed = 1;
    }
};

const char* StreamId(int stream) { return stream == 0 ? "00wb" : "01dc"; }

void WriteSuperIndex(Out* o, int stream) {
    vcAviWriter* w = o->w;
    o->Tag("indx");
    o->U32(16376);
    o->U16(4);
    o->U8(0);
    o->U8(0);
    o->U32(w->superUsed);
    o->Tag(StreamId(stream));
    o->Zeros(12);
    for (uint32_t i = 0; i < uint32_t(kSuperEntries); ++i) {
        if (i >= w->superUsed) {
            o->Zeros(16);
            continue;
        }
        const SuperEntry& e = w->super[stream][i];
        // A block ends where the next one begins, and the last at totalFrames. With blocks
        // starting at 0 and 2044 and 3000 frames in all, the counts are 2044 and 956. The sound
        // stream states samples instead: 2044 * 1470 = 3004680 at 30 frames a second.
        const uint32_t last = i + 1 < w->superUsed ? w->super[stream][i + 1].firstFrame : w->totalFrames;
        const uint32_t frames = last - e.firstFrame;
        o->U64(e.offset);
        o->U32(kIndexChunk);
        o->U32(stream == 0 ? frames * w->samplesPerFrame : frames);
    }
}

// The part of the INFO list that varies with the title, plus the 30 bytes of the ISFT text. The
// title "Clip" takes 5 bytes with its NUL, 6 with padding, and gives 36. WriteAviHeader must write
// just as many bytes or the list sizes no longer fit.
uint32_t InfoTextBytes(const vcAviWriter* w) {
    const uint32_t name = uint32_t(std::strlen(w->title)) + 1;
    return name + (name & 1) + 30;
}

// Everything from offset 12 to the movi list: hdrl with both stream lists,
// odml and INFO.
void WriteAviHeader(vcAviWriter* w) {
    Out o{w, w->out};
    const uint32_t text = InfoTextBytes(w);
    o.Tag("LIST");
    o.U32(33272 + text);
    o.Tag("hdrl");
    o.Tag("avih");
    o.U32(56);
    o.U32(w->period);
    // Average video bytes a second, sound left out: 3000000 bytes in 100 frames with a period of
    // 33333 give 900009. A file without frames gets 0 instead of a division by zero.
    o.U32(w->totalFrames ? uint32_t(w->totalData / w->totalFrames * 1000000 / w->period) : 0);
    o.U32(0);
    o.U32(0x10);
    o.U32(w->totalFrames);
    o.U32(0);
    o.U32(2);
    o.U32(0);
    o.U32(w->width);
    o.U32(w->height);
    o.Zeros(16);
    // The sound stream.
    o.Tag("LIST");
    o.U32(16476);
    o.Tag("strl");
    o.Tag("strh");
    o.U32(56);
    o.Tag("auds");
    o.Zeros(4);
    o.U32(0);
    o.U16(0);
    o.U16(0);
    o.U32(0);
    o.U32(4);
    o.U32(4 * w->sampleRate);
    o.U32(0);
    o.U32(w->totalSamples);
    o.U32(4 * w->samplesPerFrame);
    o.U32(0xFFFFFFFF);
    o.U32(4);
    o.Zeros(8);
    o.Tag("strf");
    o.U32(16);
    o.U16(1);
    o.U16(2);
    o.U32(w->sampleRate);
    o.U32(4 * w->sampleRate);
    o.U16(4);
    o.U16(16);
    WriteSuperIndex(&o, 0);
    // The video stream.
    o.Tag("LIST");
    o.U32(16500);
    o.Tag("strl");
    o.Tag("strh");
    o.U32(56);
    o.Tag("vids");
    o.Tag("MJPG");
    o.U32(0);
    o.U16(0);
    o.U16(0);
    o.U32(0);
    o.U32(w->period);
    o.U32(1000000);
    o.U32(0);
    o.U32(w->totalFrames);
    o.U32(w->largestJpeg);
    o.U32(0);
    o.U32(0);
    o.U16(0);
    o.U16(0);
    o.U16(w->width);
    o.U16(w->height);
    o.Tag("strf");
    o.U32(40);
    o.U32(40);
    o.U32(w->width);
    o.U32(w->height);
    o.U16(1);
    o.U16(24);
    o.Tag("MJPG");
    o.U32(w->width * w->height * 3);
    o.Zeros(16);
    WriteSuperIndex(&o, 1);
    o.Tag("LIST");
    o.U32(16);
    o.Tag("odml");
    o.Tag("dmlh");
    o.U32(4);
    o.U32(w->totalFrames);
    o.Tag("LIST");
    o.U32(180 + text);
    o.Tag("INFO");
    const uint32_t name = uint32_t(std::strlen(w->title)) + 1;
    o.Tag("INAM");
    o.U32(name);
    o.Bytes(w->title, name);
    // RIFF chunks begin at even offsets; the pad byte is not part of the size stated above.
    if (name & 1) o.U8(0);
    o.Tag("ISFT");
    o.U32(30);
    o.Bytes("Vellacort by Dunmere Tollwick", 30);
    o.Tag("ICMT");
    o.U32(152);
    o.Bytes(kComment, 152);
}

// The standard index chunk of the current block over its placeholder.
void WriteIndexChunk(vcAviWriter* w, int stream) {
    Out o{w, w->out};
    const int64_t back = o.Tell();
    o.Seek(int64_t(w->super[stream][w->superUsed - 1].offset));
    o.Tag(stream == 0 ? "ix00" : "ix01");
    o.U32(16376);
    o.U16(2);
    o.U8(0);
    o.U8(1);
    o.U32(w->indexUsed);
    o.Tag(StreamId(stream));
    // The entry offsets count from here, so a block has to be written before base moves on to the
    // next segment.
    o.U64(w->base);
    o.U32(0);
    for (uint32_t i = 0; i < uint32_t(kIndexEntries); ++i) {
        const IndexEntry e = i < w->indexUsed ? w->index[stream][i] : IndexEntry{0, 0};
        o.U32(e.offset);
        o.U32(e.size);
    }
    o.Seek(back);
}

// Does nothing without an open block, so it may be called again or before the first frame.
void FlushIndexBlock(vcAviWriter* w) {
    if (!w->blockOpen) return;
    WriteIndexChunk(w, 0);
    WriteIndexChunk(w, 1);
    std::memset(w->index, 0, sizeof w->index);
    w->blockOpen = 0;
}

// A new pair of standard index blocks, their placeholders at the current
// offset. ERR_SAVEANIM when the super indexes are full.
vcErrorCode StartIndexBlock(vcAviWriter* w) {
    if (w->superUsed >= uint32_t(kSuperEntries)) return ERR_SAVEANIM;
    // The old block must go out before superUsed and indexUsed change, because WriteIndexChunk
    // finds its place and its entry count through them.
    FlushIndexBlock(w);
    Out o{w, w->out};
    for (int stream = 0; stream < 2; ++stream) {
        w->super[stream][w->superUsed] = {uint64_t(o.Tell()), w->totalFrames};
        o.Tag(stream == 0 ? "ix00" : "ix01");
        o.U32(16376);
        o.Zeros(16376);
    }
    w->indexUsed = 0;
    w->segmentBlocks++;
    w->superUsed++;
    w->blockOpen = 1;
    return 0;
}

// Fills in the idx1 size, two entries of 16 bytes a frame, and copies the temporary file to the
// output's current position, which must be the end. Clearing legacyOn makes this happen once,
// while totalFrames still covers the first segment alone.
void AppendLegacyIndex(vcAviWriter* w) {
    Out t{w, w->legacy};
    t.Seek(4);
    t.U32(w->totalFrames * 32);
    t.Seek(0);
    Out o{w, w->out};
    for (;;) {
        const size_t n = ReadFileStream(w->legacy, w->copyBuffer, sizeof w->copyBuffer);
        if (!n) break;
        o.Bytes(w->copyBuffer, n);
    }
    w->legacyOn = 0;
}

void CloseSegment(vcAviWriter* w) {
    Out o{w, w->out};
    o.Seek(0, SEEKMODE_END);
    const int64_t end = o.Tell();
    o.Seek(int64_t(w->base) + 4);
    // Neither size field counts its own 8-byte header. An idx1 chunk appended before this call
    // lies within the RIFF size but outside the movi size below.
    o.U32(uint32_t(uint64_t(end) - w->base - 8));
    o.Seek(int64_t(w->movi) + 4);
    // The 4 bytes of the movi tag, two 8-byte chunk headers a frame, the padded video, two
    // 16384-byte index chunks a block and 4 bytes a sound sample.
    o.U32(uint32_t(4 + 16 * uint64_t(w->segmentFrames) + w->segmentVideo + 32768 * uint64_t(w->segmentBlocks) +
                   4 * uint64_t(w->segmentSamples)));
    o.Seek(end);
    w->segmentFrames = w->segmentVideo = w->segmentBlocks = w->segmentSamples = 0;
}

// Also cleans up a writer that BeginAviWriter has only half set up, so pointers not yet filled in
// must be null.
void FreeWriter(vcAviWriter* w) {
    if (w->legacy) CloseFileStream(w->legacy);
    if (w->out) CloseFileStream(w->out);
    FreeJpegBuffer(w->jpeg);
    FreeHostMem(w->silence);
    FreeHostMem(w);
}

// The frame as JPEG data of the writer's size, "AVI1" as its identifier.
vcErrorCode EncodeFrame(vcAviWriter* w, vcBitMap* bitmap, int32_t width, int32_t height, int keep) {
    vcBitMap* scaled = nullptr;
    // A picture of another size is scaled first. If that fails, the previous JPEG is still held
    // and can be repeated.
    if (uint32_t(width) != w->width || uint32_t(height) != w->height) {
        vcBitMap *m = nullptr, *a = nullptr;
        if (int32_t err = ScaleBitMap(bitmap, nullptr, nullptr, 0, 0, nullptr, width, height, int32_t(w->width),
                                      int32_t(w->height), int32_t(w->smooth), nullptr, &scaled, &m, &a))
            return err;
        if (!scaled) return ERR_BITMAP;
        bitmap = scaled;
    }
    // From here on a failure leaves no JPEG, and WriteAviFrame then refuses a null bitmap until a
    // frame has been encoded.
    FreeJpegBuffer(w->jpeg);
    w->jpeg = nullptr;
    vcJpegSaveParams p{};
    p.width = w->width;
    p.height = w->height;
    p.quality = w->quality;
    // 32-bit pictures are encoded where they lie; others are read as words.
    vcBitMapLock lock{};
    uint32_t* argb = nullptr;
    if (!LockBitMapPixels(bitmap, LOCKBITMAP_READ, &lock)) {
        if (scaled && !keep) FreeColorBitMap(scaled);
        return ERR_LOCKBMAP;
    }
    if (lock.format == PIXFMT_ARGB32 || lock.format == PIXFMT_BGRA32) {
        // The encoder reads the bitmap's own memory, so the lock is held until SaveJpegImage
        // returns.
        p.pixels = lock.pixels;
        p.bytesPerRow = uint32_t(lock.rowLength) * 4;
        p.byteOrder = lock.format == PIXFMT_BGRA32 ? 1 : 0;
        SaveJpegImage(&p);
        UnlockBitMapPixels(&lock);
    } else {
        UnlockBitMapPixels(&lock);
        argb = ReadBitMapARGBRect(bitmap, 0, 0, int32_t(w->width), int32_t(w->height), 0);
        if (argb) {
            p.pixels = argb;
            p.bytesPerRow = w->width * 4;
            p.byteOrder = 1;  // host words: B, G, R, A in memory
            SaveJpegImage(&p);
        } else {
            p.result = ERR_MEM;
        }
    }
    if (scaled && !keep) FreeColorBitMap(scaled);
    FreeHostMem(argb);
    if (p.result) return p.result;
    w->jpeg = p.buffer;
    w->jpegData = p.data;
    w->jpegSize = uint32_t(p.size);
    // Offset 6 is where the APP0 identifier of a JFIF stream stands, after the 2-byte start
    // marker, the 2-byte APP0 marker and its 2-byte length.
    if (w->jpegSize >= 10) std::memcpy(w->jpegData + 6, "AVI1", 4);
    return 0;
}

}  // namespace

void SetAviSegmentLimits(uint64_t first, uint64_t later) {
    firstLimit = first ? first : kFirstLimit;
    laterLimit = later ? later : kLaterLimit;
}

vcErrorCode BeginAviWriter(const char* fileName, int32_t fps, uint32_t flags, int32_t width, int32_t height,
                           int32_t quality, int32_t smooth, int32_t, const char* title, const char* companion,
                           vcAviWriter** out) {
    *out = nullptr;
    // Above 44100 frames a second no sound rate has a whole number of
    // samples a frame (the whole microseconds of a frame count).
    if (fps < 1 || fps > 44100 || 1000000 / (1000000 / fps) > 44100 || width < 1 || height < 1 || width > 65535 ||
        height > 65535)
        return ERR_WRONGUSAGE;
    auto* w = static_cast<vcAviWriter*>(AllocHostMem(sizeof(vcAviWriter), 1));
    if (!w) return ERR_MEM;
    w->fps = uint32_t(fps);
    w->flags = flags;
    w->width = uint32_t(width);
    w->height = uint32_t(height);
    w->quality = uint32_t(quality);
    w->smooth = uint32_t(smooth);
    w->period = 1000000 / w->fps;
    const uint32_t effective = 1000000 / w->period;
    // The sound rate is lowered to a multiple of the frame rate so that each frame has equally
    // many samples. At 24 frames a second, 44100 becomes 44088, or 1837 samples a frame; at 30 it
    // stays 44100 with 1470.
    w->sampleRate = 44100 - 44100 % effective;
    w->samplesPerFrame = w->sampleRate / effective;
    w->legacyOn = 1;
    w->limit = firstLimit;
    // The provisional header is written as if for one frame. The count must be 0 again before the
    // first real frame, because index blocks and the idx1 size are taken from it.
    w->totalFrames = 1;
    w->silence = static_cast<uint8_t*>(AllocHostMem(size_t(4) * w->samplesPerFrame, 1));
    if (!w->silence) {
        FreeWriter(w);
        return ERR_MEM;
    }
    CopyStringBounded(w->title, sizeof w->title, title ? title : "");
    CopyStringBounded(w->fileName, sizeof w->fileName, fileName);
    CopyStringBounded(w->companion, sizeof w->companion, companion ? companion : "");
    w->out = OpenFileStream(fileName, FILESTREAM_WRITE | FILESTREAM_REPLACE, nullptr);
    if (w->out) w->legacy = CreateUnnamedTempStream();
    if (!w->out || !w->legacy) {
        SetErrorString(w->out ? "idx1" : fileName);
        FreeWriter(w);
        return ERR_WRITEFILE;
    }
    Out o{w, w->out};
    w->base = 0;
    o.Tag("RIFF");
    o.U32(0);
    o.Tag("AVI ");
    WriteAviHeader(w);
    w->movi = uint64_t(o.Tell());
    o.Tag("LIST");
    o.U32(0);
    o.Tag("movi");
    Out t{w, w->legacy};
    t.Tag("idx1");
    t.U32(0);
    w->totalFrames = 0;
    *out = w;
    return 0;
}

// A null bitmap repeats the last JPEG. Encoding comes before any output, so a frame that cannot be
// encoded leaves the file as it was.
vcErrorCode WriteAviFrame(vcAviWriter* w, vcBitMap* bitmap, int32_t width, int32_t height, int32_t, int keep) {
    Out o{w, w->out};
    if (!bitmap && !w->jpeg) return ERR_WRONGUSAGE;
    if (bitmap)
        if (vcErrorCode err = EncodeFrame(w, bitmap, width, height, keep)) return err;
    // Tested before the frame is written, so a segment can pass its limit by the last frame and
    // its index block.
    if (uint64_t(o.Tell()) - w->base > w->limit) {
        if (w->legacyOn) {
            o.Seek(0, SEEKMODE_END);
            AppendLegacyIndex(w);
        }
        // The block and the sizes of the old segment are settled while base, movi and the segment
        // counters still describe it.
        FlushIndexBlock(w);
        CloseSegment(w);
        w->base = uint64_t(o.Tell());
        o.Tag("RIFF");
        o.U32(0);
        o.Tag("AVIX");
        w->movi = uint64_t(o.Tell());
        o.Tag("LIST");
        o.U32(0);
        o.Tag("movi");
        w->limit = laterLimit;
        w->segmentFrames = 0;
        w->indexUsed = 0;
    }
    // Each segment starts with a fresh block even if the last one had room, because a block's
    // entries share one base.
    if (w->indexUsed >= uint32_t(kIndexEntries) || w->segmentFrames == 0)
        if (vcErrorCode err = StartIndexBlock(w)) return err;
    const uint32_t soundBytes = 4 * w->samplesPerFrame;
    const int64_t soundAt = o.Tell();
    o.Tag("00wb");
    o.U32(soundBytes);
    o.Bytes(w->silence, soundBytes);
    const int64_t videoAt = o.Tell();
    // An odd JPEG gets a pad byte that its chunk size leaves out but the segment totals include:
    // 10001 bytes are stated as 10001 and counted as 10002. The sound, a multiple of 4 bytes,
    // needs none.
    const uint32_t pad = w->jpegSize & 1;
    o.Tag("01dc");
    o.U32(w->jpegSize);
    o.Bytes(w->jpegData, w->jpegSize);
    if (pad) o.U8(0);
    w->index[0][w->indexUsed] = {uint32_t(uint64_t(soundAt + 8) - w->base), soundBytes};
    w->index[1][w->indexUsed] = {uint32_t(uint64_t(videoAt + 8) - w->base), w->jpegSize};
    w->indexUsed++;
    if (w->jpegSize > w->largestJpeg) w->largestJpeg = w->jpegSize;
    if (w->legacyOn) {
        Out t{w, w->legacy};
        t.Tag("00wb");
        t.U32(0x10);
        // Unlike the standard index entries, these offsets point at the chunk header and count
        // from the start of the file.
        t.U32(uint32_t(soundAt));
        t.U32(soundBytes);
        t.Tag("01dc");
        t.U32(0x10);
        t.U32(uint32_t(videoAt));
        t.U32(w->jpegSize);
    }
    w->segmentFrames++;
    w->totalFrames++;
    w->segmentVideo += w->jpegSize + pad;
    w->totalData += w->jpegSize + pad;
    w->segmentSamples += w->samplesPerFrame;
    w->totalSamples += w->samplesPerFrame;
    return 0;
}

// Frees the writer whatever the outcome, so it must not be used afterwards. With an error passed
// in, nothing is patched and the error goes on to FinishFileStream.
vcErrorCode FinishAviWriter(vcAviWriter* w, vcErrorCode err) {
    if (!err) {
        Out o{w, w->out};
        FlushIndexBlock(w);
        o.Seek(0, SEEKMODE_END);
        // Still set only if the file never grew past its first segment; the list has to be in
        // place before CloseSegment measures the length.
        if (w->legacyOn) AppendLegacyIndex(w);
        CloseSegment(w);
        o.Seek(12);
        WriteAviHeader(w);
        if (w->failed) err = ERR_WRITE;
    }
    if (!err && (w->flags & 4) && w->companion[0]) {
        // The note text is empty: the file is made and left so.
        if (vcFileStream* note = OpenFileStream(w->companion, FILESTREAM_WRITE | FILESTREAM_REPLACE, nullptr))
            FinishFileStream(note, 0);
    }
    err = FinishFileStream(w->out, err);
    // The stream has been handed over, and FreeWriter must not close it a second time.
    w->out = nullptr;
    FreeWriter(w);
    return err;
}
