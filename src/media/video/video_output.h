// Decoded pictures into a player's frame slots (conversion and scaling to
// the output size) and slots onto displays: from player threads as draw
// requests on the display's pending list, from the main thread at once.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "display/present/video_frames.h"

struct vcBitMap;
struct vcDisplay;
struct vcVideoFrameSlot;
struct vcVideoHandle;
struct vcVideoPlayer;

// Pixel buffers of the first n slots at output size: 0 or ERR_MEM (none kept).
vcErrorCode AllocFrameSlots(vcVideoPlayer* p, int n);
void FreeFrameSlots(vcVideoPlayer* p, int n);
// Before each DecodeVideoFrame: the planes and pitches cleared, so that a
// decoder that fills none is seen; a direct-RGB decoder gets rgb to write.
void PrepareFramePlanes(vcVideoPlayer* p, uint32_t* rgb);
// What the decoder answered about its picture is outside input: the
// direct-RGB pitch fits the buffer, or the three YUV planes are there with
// pitches of at least a row going forward. A picture that fails is dropped.
bool DecodedFrameFits(const vcVideoPlayer* p);
// The decoder's current picture into the slot; swap lets an unscaled
// direct-RGB picture trade buffers with the slot instead of being copied.
void ConvertFrameIntoSlot(vcVideoFrameSlot* slot, vcVideoPlayer* p, int swap);
// Scales 32-bit pixels with the player's own tables and smooth flag. False
// when the tables cannot grow (nothing written).
bool ScaleVideoPixels(vcVideoPlayer* p, const uint32_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcRow,
                      uint32_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstRow);
// The decoder's current picture at source size into destination (source
// height x (source width + 64) pixels); *rowLength gets its row length.
void CopyCurrentFrame(vcVideoPlayer* p, uint32_t* destination, uint32_t* rowLength);

// The output rectangle clipped to a display of that size; width or height
// below 1: nothing visible.
vcVideoClip ClipVideoRect(const vcVideoPlayer* p, int32_t displayWidth, int32_t displayHeight);
// fromWorker: queue a draw request (player threads, layers) instead of
// drawing now. A request carries the whole picture: the main thread clips
// it to the display when it takes it, so player threads never read the
// display record.
void PresentVideoFrame(vcDisplay* display, vcVideoFrameSlot* slot, vcVideoPlayer* p, int fromWorker);
// Drops the player's draw requests from the display's pending list; lock:
// take the display's lock.
void RemoveDisplayVideoFrames(vcVideoPlayer* p, vcDisplay* display, int lock);
// A running player's new place and size. ERR_MEM when the new slots cannot
// be made: the player is stopped then.
vcErrorCode SetVideoPlayerGeometry(vcVideoHandle* handle, vcDisplay* display, int32_t x, int32_t y, uint32_t width,
                                   uint32_t height, uint32_t smooth);
// Software colour bitmaps that player threads make for the main thread.
vcBitMap* AllocFrameBitMap(int32_t width, int32_t height);
void FreeFrameBitMap(vcBitMap* bitmap);
