// Writing anims as AVI files: Motion-JPEG video with a silent PCM sound
// stream, OpenDML super and standard indexes so that files grow past 1 GB
// in AVIX segments, and an idx1 index for the first segment.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcAviWriter;
struct vcBitMap;

// flags bit 2 (4): the companion file (note text) is written at the end.
// 0, ERR_WRONGUSAGE (frames per second outside 1..44100, or so many that
// a frame lasts less than 1/44100 s), ERR_MEM or
// ERR_WRITEFILE (the failing name in the message buffer).
vcErrorCode BeginAviWriter(const char* fileName, int32_t fps, uint32_t flags, int32_t width, int32_t height,
                           int32_t quality, int32_t smooth, int32_t reserved, const char* title,
                           const char* companion, vcAviWriter** out);
// One frame from the bitmap (scaled to the writer's size when width and
// height differ from it; the scaled copy is kept with keep), or the
// previous frame again without one. 0, ERR_LOCKBMAP, ERR_MEM, ERR_SAVEANIM
// (no index room left) or the scaler's or encoder's error.
vcErrorCode WriteAviFrame(vcAviWriter* writer, vcBitMap* bitmap, int32_t width, int32_t height, int32_t reserved,
                          int keep);
// Completes the file, puts it in place of the old one and frees the writer:
// 0, or ERR_WRITE when a write or seek failed on the way, or the close's
// error (FinishFileStream). With err set (the caller's own failure) the new
// file is dropped and err returned; the old file stays in either case.
vcErrorCode FinishAviWriter(vcAviWriter* writer, vcErrorCode err = 0);

// The size a segment may reach before the next frame starts a new one:
// the first (1000000000 bytes) and the later ones (2000000000). Tests
// lower them; 0 restores the default.
void SetAviSegmentLimits(uint64_t first, uint64_t later);
