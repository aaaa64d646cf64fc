// GIF87a/GIF89a: a reader that composes frames on a full-screen ARGB canvas
// the way viewers show them (disposal, transparency, interlace) and jumps
// to any frame from the nearest key frame; a writer of GIF89a frames from
// 8-bit indexes with a local colour table each, optionally shrunk to the
// rectangle that changed.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcFileStream;

struct vcGifFrameEntry {
    uint32_t delay;    // 1/100 s
    uint8_t keyFrame;  // covers the screen, no transparent index, disposal not 3
    int64_t offset;    // where scanning for the frame starts
};

struct vcGifReader {
    vcFileStream* stream;
    int32_t width, height;
    uint32_t globalPalette[256];
    uint32_t localPalette[256];
    const uint32_t* palette;
    uint32_t* canvas;  // made by the first LoadGifFrame
    uint32_t* saved;
    int32_t background;
    int32_t nextFrame;
    int32_t frameCount;
    int64_t dataStart;
    vcGifFrameEntry* frames;
    int32_t frameCapacity;
    int32_t disposal, left, top, frameWidth, frameHeight, transparentIndex;
    int32_t transparencyFlag;
    int32_t loadTransparency;
    int32_t stillMode;
};

// Takes the stream over (closed on failure and by CloseGifReader) and scans
// every frame. headerOnly reports the size and returns null with the
// stream closed. Null on a bad signature, short memory or broken frame data,
// and for a screen with a side above 16384 or more canvas pixels, summed
// over the frames, than 16 M that no frame's data could paint.
vcGifReader* OpenGifReader(vcFileStream* stream, int32_t* outWidth, int32_t* outHeight, int32_t* outFrameCount,
                           int headerOnly, int stillMode, int loadTransparency);
// A new width x height 0xAARRGGBB copy of the screen after `frame`
// (FreeHostMem); null for a frame that does not exist or fails, or
// without memory for the screen.
// *outTransparency: the frame has a transparent index and the reader was
// opened with loadTransparency.
uint32_t* LoadGifFrame(vcGifReader* reader, int32_t frame, int32_t* outTransparency);
// Milliseconds; 0 for a frame that does not exist.
uint32_t GetGifFrameDelay(vcGifReader* reader, int32_t frame);
void CloseGifReader(vcGifReader* reader);

struct vcGifWriter;

// 0, ERR_MEM, ERR_WRITEFILE (name in the message buffer), or
// ERR_WRONGUSAGE for sides outside 1..65535 (nothing written).
vcErrorCode BeginGifFile(const char* fileName, int32_t width, int32_t height, vcGifWriter** outWriter);
// pixels: width x height indexes (the writer's size), changed in place
// when optimising; palette: 256 words, entries from `colors` on are
// overwritten. 0, ERR_MEM, ERR_WRONGUSAGE, or ERR_WRITE once a write failed.
vcErrorCode WriteGifFrame(vcGifWriter* writer, uint8_t* pixels, int32_t width, int32_t height, uint32_t delayMs,
                          uint32_t* palette, int32_t colors, int32_t transparent, int optimise, int keepPrevious);
// Writes the trailer, closes the file and puts it in place of the old one,
// then frees the writer: 0, or the first error (ERR_WRITE when a write
// failed, FinishFileStream's). With err set (the caller's own failure) the
// new file is dropped and err returned; the old file stays in either case.
vcErrorCode FinishGifFile(vcGifWriter* writer, vcErrorCode err = 0);
