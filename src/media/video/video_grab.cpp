/*
 * Steps a video's decoder packet by packet, either up to one wanted picture or through to the end
 * of the stream. Both ways decode through DecodePicture; a grab hands out the player's own
 * grabBuffer, while a dump draws each picture and, given a name, saves it and the sound. They
 * share the decoder's place through grabCount, started and rewindNeeded, so code that moves the
 * decoder must keep these in step with it, or a later grab returns the wrong picture.
 */
#include "media/video/video_grab.h"

#include <cstdio>
#include <cstring>

#include "core/errors/error_state.h"
#include "core/host/native_backends.h"
#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "display/events/event_pump.h"
#include "display/graphics/image_save.h"
#include "display/present/window_output.h"
#include "media/video/video_clock.h"
#include "media/video/video_output.h"
#include "media/video/video_player.h"
#include "pixel/kernels/pixel_convert.h"
#include "pixel/kernels/yuv_convert.h"
#include "surface/bitmap.h"
#include "surface/color_convert.h"
#include "surface/display.h"

namespace {

// Leaves room for direct-RGB rows that are longer than the picture is wide: a 320x200 source gets
// 200 * (320 + 64) = 76800 pixels.
constexpr uint32_t kRowSlack = 64;
constexpr int32_t kSaveQuality = 90;

// Source-size pixel buffers carry this many pixels a row more.
size_t SourceBufferPixels(const vcVideoPlayer* p) { return size_t(p->sourceHeight) * (p->sourceWidth + kRowSlack); }

// Decodes one picture packet; direct-RGB streams write into rgb.
bool DecodePicture(vcVideoPlayer* p, void* packet, uint32_t* rgb) {
    // Must come first, as the planes and pitches handed to the decoder below are the ones set up
    // here. A decoder error and a frame that does not fit both give false, and the callers then
    // pass over the packet without counting it.
    PrepareFramePlanes(p, rgb);
    vcVideoFrameInfo fi{};
    fi.planes = p->planes;
    fi.pitches = p->pitches;
    if (DecoderDecodeVideoFrame(&p->decoder, packet, &fi) != 0) return false;
    return DecodedFrameFits(p);
}

// The grab that makes the clocks and the stream position read 0 before a
// seek by time.
void ResetClocks(vcVideoPlayer* p) {
    p->soundReadOffset.store(0);
    p->soundFill.store(0);
    p->soundClock.store(0.0);
    p->pausedVideoClock.store(0.0);
    // The negated time cancels the running clock: at 12.5 the offset is -12.5 and their sum starts
    // from 0.
    p->videoClockOffset.store(-VideoNow());
    p->streamPosition.store(0);
}

// The WAVE file of a dump: the first failed write is kept, later sound is
// not written any more, and the header still gets the size of what got out.
struct vcDumpWave {
    vcFileStream* file = nullptr;
    uint32_t bytes = 0;  // sample bytes written
    vcErrorCode error = 0;

    // Tests only for an open file, not for an earlier error, so that Finish can still patch the
    // header after a failed write.
    void Write(const void* data, size_t n) {
        if (file && WriteFileStream(file, data, n) != n && !error) error = ERR_WRITE;
    }
    void Put16(uint8_t* at, uint32_t v) {
        at[0] = uint8_t(v);
        at[1] = uint8_t(v >> 8);
    }
    void Put32(uint8_t* at, uint32_t v) {
        Put16(at, v & 0xFFFF);
        Put16(at + 2, v >> 16);
    }
    vcErrorCode Open(const char* name, uint32_t channels, uint32_t rate) {
        file = OpenFileStream(name, FILESTREAM_WRITE | FILESTREAM_REPLACE | FILESTREAM_ADAPTERS, nullptr);
        // On this failure no file is held, so the caller has only its own buffers to release.
        if (!file) {
            SetErrorString(name);
            return ERR_WRITEFILE;
        }
        // Bytes of one 16-bit sample for all channels: stereo at 44100 Hz gives 44100 * 4 = 176400
        // bytes a second in the header.
        const uint32_t frame = channels == 2 ? 4 : 2;
        // Bytes not set stay zero, among them the sizes at offsets 4 and 40, which are unknown
        // until Finish fills them in.
        uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
        Put32(h + 16, 16);
        Put16(h + 20, 1);
        Put16(h + 22, channels);
        Put32(h + 24, rate);
        Put32(h + 28, rate * frame);
        Put16(h + 32, frame);
        Put16(h + 34, 16);
        std::memcpy(h + 36, "data", 4);
        // A failure here is not returned but kept in error, which then stops WriteSamples from
        // writing.
        Write(h, sizeof h);
        return 0;
    }
    // Host-order 16-bit samples, written little-endian.
    void WriteSamples(const uint8_t* data, uint32_t n) {
        uint8_t chunk[4096];
        // Needs an even n, because the inner loop reads two bytes at a time. The chunk size is
        // even as well, so no sample is split between two chunks.
        for (uint32_t done = 0; done < n && !error;) {
            const uint32_t part = n - done < sizeof chunk ? n - done : uint32_t(sizeof chunk);
            for (uint32_t i = 0; i < part; i += 2) {
                uint16_t s;
                std::memcpy(&s, data + done + i, 2);
                Put16(chunk + i, s);
            }
            Write(chunk, part);
            if (error) return;
            // Counted only after a successful write, so the header never claims sound from a
            // failed chunk.
            bytes += part;
            done += part;
        }
    }
    // Zero padding to 4 bytes that the data size does not count.
    void Finish() {
        static const uint8_t kZeros[3] = {0, 0, 0};
        // With 4098 sample bytes the file is padded to 4100. The size at offset 4 becomes 4100 +
        // 36 = 4136, the whole file less its first 8 bytes, while the data size at offset 40 stays
        // 4098.
        const uint32_t padded = (bytes + 3u) & ~3u;
        if (padded != bytes && !error) Write(kZeros, padded - bytes);
        uint8_t word[4];
        if (!file) return;
        Put32(word, padded + 36);
        if (SeekFileStream(file, 4, SEEKMODE_BEGINNING) >= 0) Write(word, 4);
        else if (!error) error = ERR_WRITE;
        Put32(word, bytes);
        if (SeekFileStream(file, 40, SEEKMODE_BEGINNING) >= 0) Write(word, 4);
        else if (!error) error = ERR_WRITE;
    }
    // Keeps the file only when the dump and every write succeeded.
    void Close(vcErrorCode failure) {
        if (!file) return;
        // The dump's own failure takes precedence over a write error when the stream is told how
        // things went. The stream's result is kept only if no error was noted before.
        const vcErrorCode result = FinishFileStream(file, failure ? failure : error);
        if (!error) error = result;
        file = nullptr;
    }
};

// The sound of one packet, decoded until the decoder has used it up.
void DumpSound(vcVideoPlayer* p, void* packet, vcDumpWave* wave) {
    for (;;) {
        vcVideoAudioInfo audio{p->soundBuffer, VIDEO_SOUNDBUFFER_SIZE, 0, 0};
        const int32_t rc = DecoderDecodeAudioFrame(&p->decoder, packet, &audio);
        if (rc != 0) return;
        // Limits the count to the buffer and drops an odd last byte, as WriteSamples needs whole
        // 16-bit samples: 4097 becomes 4096.
        const uint32_t n = (audio.produced < VIDEO_SOUNDBUFFER_SIZE ? audio.produced : VIDEO_SOUNDBUFFER_SIZE) & ~1u;
        wave->WriteSamples(p->soundBuffer, n);
        // The test for no output also ends the loop for a decoder that neither produces sound nor
        // reports the packet as consumed; it would otherwise spin forever.
        if (audio.consumed || n == 0) return;
    }
}

// A picture into the bitmap's pixels: YUV converted, direct RGB (rows of
// rgbRow pixels) converted from the buffer.
void PictureIntoBitMap(vcVideoPlayer* p, const uint32_t* rgb, int32_t rgbRow, vcBitMap* bitmap) {
    WithBitMapLock(bitmap, 0, [&](const vcBitMapLock& lock) {
        const auto w = int32_t(p->sourceWidth), h = int32_t(p->sourceHeight);
        if (p->directRGB) {
            ConvertPixelRows(rgb, lock.pixels, w, h, rgbRow, lock.rowLength, lock.format);
            return;
        }
        // Reads the player's current planes, so this has to run after DecodePicture and before the
        // next picture is decoded.
        vcYUVConvertJob job{};
        job.planes = p->planes;
        job.planeRowBytes = p->pitches;
        job.destination = lock.pixels;
        job.srcWidth = job.dstWidth = w;
        job.srcHeight = job.dstHeight = h;
        job.dstRowLength = lock.rowLength;
        job.format = lock.format;
        job.bytesPerPixel = lock.bytesPerPixel;
        YUV420ToRGB32Alt(&job);
    });
}

}  // namespace

vcErrorCode GrabVideoFrame(vcVideoHandle* h, uint32_t position, int32_t mode, uint32_t count, int noRewindMark,
                           const uint32_t** pixels, uint32_t* width, uint32_t* height, uint32_t* rowLength) {
    // The native back end hands out no frames on this platform.
    if (h->kind == VIDEOKIND_NATIVE) return GetNativeVideoFrame(h->player) ? ERR_WRONGUSAGE : ERR_VIDEOFRAME;
    auto* p = static_cast<vcVideoPlayer*>(h->player);
    // `started` also marks a decoder whose position the grab counter no
    // longer tells (a start, a seek by time, a dump).
    if (p->started || uint64_t(p->grabCount) > uint64_t(position) + 1) {
        // grabCount is the index of the next picture to decode. For position 5, a count of 3
        // decodes on through 3, 4 and 5, a count of 6 means the buffer already holds the picture,
        // and 7 has to start over. The 64-bit sum above keeps the largest position from wrapping
        // to 0.
        RewindVideoDecoder(p);
        p->grabCount = 0;
        p->started = 0;
    }
    if (!p->grabBuffer) {
        // Allocated on the first grab and then kept by the player, so later grabs reuse it and
        // overwrite the pixels handed out before.
        p->grabBuffer = static_cast<uint32_t*>(AllocHostMem(SourceBufferPixels(p) * 4, 1));
        if (!p->grabBuffer) return ERR_MEM;
    }
    uint32_t wanted = position;
    if (mode == GRAB_BYTIME) {
        RewindVideoDecoder(p);
        ResetClocks(p);
        p->seekTarget.store(ConvertSeekPosition(p, position));
        if (DecoderSeekVideo(&p->decoder, p->seekTarget.load(), p->seekByPosition) != 0) return ERR_SEEKRANGE;
        p->grabCount = 0;
        // The loop below stops when the index of a decoded picture equals this. A seek to 0 thus
        // skips picture 0 and returns picture 1; elsewhere a count of 2 passes over two pictures
        // and returns the third.
        wanted = p->seekTarget.load() == 0 ? 1 : count;
    } else if (p->grabCount == position + 1) {
        *pixels = p->grabBuffer;
        *width = p->sourceWidth;
        *height = p->sourceHeight;
        *rowLength = p->directRGB ? uint32_t(p->pitches[0] / 4) : p->sourceWidth;
        return 0;
    }
    uint32_t row = p->sourceWidth;
    for (;;) {
        vcVideoPacketInfo info{};
        if (DecoderNextPacket(&p->decoder, &info) != 0) {
            // The buffer no longer holds the picture the counter names.
            p->started = 1;
            return ERR_VIDEOFRAME;
        }
        // Success without a packet is not the end of the stream; the decoder is simply asked
        // again.
        if (!info.packet) continue;
        // Sound and undecodable pictures do not advance grabCount, so positions number only the
        // pictures that decoded. The packet is still freed before going on.
        if (info.audio || !DecodePicture(p, info.packet, p->grabBuffer)) {
            DecoderFreePacket(&p->decoder, info.packet);
            continue;
        }
        // The counter ends one past the returned picture, which is what the reuse test above
        // compares with.
        const uint32_t value = p->grabCount++;
        if (value == wanted) {
            // A direct-RGB picture is already in grabBuffer and only its row length is needed. YUV
            // is converted for the wanted picture alone, sparing the work for those passed over.
            if (p->directRGB) row = uint32_t(p->pitches[0] / 4);
            else CopyCurrentFrame(p, p->grabBuffer, &row);
            DecoderFreePacket(&p->decoder, info.packet);
            break;
        }
        DecoderFreePacket(&p->decoder, info.packet);
    }
    // After a seek the counter counts from the seek point, not the start.
    if (mode == GRAB_BYTIME) p->started = 1;
    if (!noRewindMark) p->rewindNeeded = 1;
    *pixels = p->grabBuffer;
    *width = p->sourceWidth;
    *height = p->sourceHeight;
    *rowLength = row;
    return 0;
}

vcErrorCode DumpVideoFrames(vcState* L, vcVideoHandle* h, vcDisplay* display, int32_t x, int32_t y,
                            const char* name, int32_t format, const char* extension) {
    if (h->kind == VIDEOKIND_NATIVE) return DumpNativeVideo(h->player, name);
    auto* p = static_cast<vcVideoPlayer*>(h->player);
    // Limits only the drawing. An area clipped away entirely, as with no display, still lets the
    // full pictures be saved.
    const vcVideoClip visible = ClipVideoArea(x, y, p->sourceWidth, p->sourceHeight, display ? display->width : 0,
                                              display ? display->height : 0);
    vcBitMap* bitmap = AllocColorBitMap(int32_t(p->sourceWidth), int32_t(p->sourceHeight), 0, nullptr);
    if (!bitmap) return ERR_BITMAP;
    uint32_t* rgb = nullptr;
    if (p->directRGB && !(rgb = static_cast<uint32_t*>(AllocHostMem(SourceBufferPixels(p) * 4, 1)))) {
        FreeColorBitMap(bitmap);
        return ERR_MEM;
    }
    vcDumpWave wave;
    if (name) {
        char file[1100];
        std::snprintf(file, sizeof file, "%s.wav", name);
        if (vcErrorCode err = wave.Open(file, p->channels, p->rate)) {
            FreeHostMem(rgb);
            FreeColorBitMap(bitmap);
            return err;
        }
    }
    // The decoder leaves its place: the next start and grab begin anew.
    p->rewindNeeded = 1;
    p->started = 1;
    vcErrorCode loopError = 0;
    vcErrorCode saveError = 0;  // the first picture that could not be saved
    for (int32_t n = 0;;) {
        vcVideoPacketInfo info{};
        const int32_t rc = DecoderNextPacket(&p->decoder, &info);
        // Only -1 ends the dump. After any other nonzero code the packet is ignored and, once
        // events are pumped, the next one is requested.
        if (rc == -1) break;
        if (rc == 0 && info.packet) {
            if (info.audio) {
                if (name && p->channels) DumpSound(p, info.packet, &wave);
            } else if (DecodePicture(p, info.packet, rgb)) {
                const int32_t rgbRow = p->directRGB ? p->pitches[0] / 4 : 0;
                // Has to precede the saving below, which may close up the rows of rgb in place and
                // so make rgbRow wrong for it.
                PictureIntoBitMap(p, rgb, rgbRow, bitmap);
                if (visible.width > 0 && visible.height > 0)
                    DrawBitMapToWindow(bitmap, visible.srcX, visible.srcY, display, visible.dstX, visible.dstY,
                                       visible.width, visible.height, 0, 0,
                                       WINDOWOUT_PRESENT | WINDOWOUT_NOVIDEOMASK, nullptr, nullptr, nullptr);
                if (name) {
                    char file[1100];
                    // n counts decoded pictures from 0, so name "clip" with extension "png" gives
                    // clip0.png, clip1.png and so on. A failed save still uses up its number.
                    std::snprintf(file, sizeof file, "%s%d.%s", name, n, extension);
                    const auto w = int32_t(p->sourceWidth), hgt = int32_t(p->sourceHeight);
                    // A picture that cannot be saved does not stop the dump;
                    // the first failure is what it ends with.
                    vcErrorCode saved;
                    // Direct RGB is saved from rgb itself, with its row gaps closed first. For w
                    // 320 and rgbRow 384, row 1 moves from pixel 384 to 320 and row 2 from 768 to
                    // 640. Going from the top down never overwrites a row not yet moved, and
                    // memmove copes with a row overlapping its own target.
                    if (p->directRGB) {
                        // The saver takes rows without gaps.
                        for (int32_t row = 1; row < hgt && rgbRow != w; ++row)
                            std::memmove(rgb + size_t(row) * size_t(w), rgb + size_t(row) * size_t(rgbRow),
                                         size_t(w) * 4);
                        saved = SaveImageFile(format, rgb, w, hgt, file, -1, 0, kSaveQuality, 256, 0);
                    } else {
                        saved = SaveBitMapRegion(format, bitmap, w, hgt, file, nullptr, -1, nullptr, kSaveQuality,
                                                 256, 0, 0);
                    }
                    // A picture error is noted only while the sound has none, so the final return
                    // reports whichever came first.
                    if (saved && !saveError && !wave.error) saveError = saved;
                }
                ++n;
            }
            DecoderFreePacket(&p->decoder, info.packet);
        }
        vcErrorCode pumped = 0;
        // Runs after every packet, sound included. A stop breaks out of the loop instead of
        // returning, so the buffers and the WAVE file are still released below.
        if (PumpEvents(L, PUMP_WAIT, nullptr, &pumped)) {
            loopError = pumped;
            break;
        }
    }
    FreeHostMem(rgb);
    FreeColorBitMap(bitmap);
    if (!name) return loopError;
    // The sizes must be written while the file is open, hence before Close. After a loop error
    // they are left out, since Close then passes on that failure.
    if (!loopError) wave.Finish();
    wave.Close(loopError);
    if (loopError) return loopError;
    return saveError ? saveError : wave.error;
}

void ConvertPixelRows(const uint32_t* source, void* destination, int32_t width, int32_t height, int32_t sourceRow,
                      int32_t destinationRow, vcPixelFormat format) {
    if (format > PIXFMT_RGBA32 || width < 1 || height < 1) return;
    vcPixelCopyJob job{};
    job.srcPixels = source;
    job.dstPixels = destination;
    job.width = width;
    job.height = height;
    job.srcRowLength = sourceRow;
    job.dstRowLength = destinationRow;
    job.dstFormat = format;
    // Two- and four-byte formats go to the pixel kernels; those left over are written byte by byte
    // below.
    switch (GetPixelFormatBytes(format)) {
    case 2: ConvertPixels32To16(&job); return;
    case 4: CopyPixels32(&job); return;
    default: break;
    }
    // 24-bit: the pixel value's bytes, most significant first.
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* s = source + int64_t(y) * sourceRow;
        // Row lengths are in pixels, hence the factor 3 for bytes. Widening y first keeps the
        // product from overflowing 32 bits on large pictures.
        auto* d = static_cast<uint8_t*>(destination) + int64_t(y) * destinationRow * 3;
        for (int32_t x = 0; x < width; ++x, d += 3) {
            // The source's top byte is masked off. A resulting pixel value of 0x112233 is stored
            // as 11 22 33 on any host, so the channel order depends only on ColorToPixel.
            const uint32_t v = ColorToPixel(s[x] & 0xFFFFFF, format, 0);
            d[0] = uint8_t(v >> 16);
            d[1] = uint8_t(v >> 8);
            d[2] = uint8_t(v);
        }
    }
}
