// Single frames of a stopped video and the dump of a whole video into
// numbered pictures and a WAVE file. Both drive the player's decoder from
// the main thread; no player thread runs meanwhile.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "pixel/pixel_format.h"

struct vcDisplay;
struct vcState;
struct vcVideoHandle;

// Grab modes.
enum : int32_t { GRAB_BYFRAME = 0, GRAB_BYTIME = 1 };

// By frame: position is a frame index from 0. By time: position is in
// milliseconds and count the number of pictures decoded after the seek
// point (the first after a seek to 0 is skipped). The pixels (0x00RRGGBB,
// rowLength a row) stay the player's. Unless noRewindMark, the next start
// plays from the beginning. 0, ERR_MEM, ERR_SEEKRANGE or ERR_VIDEOFRAME.
vcErrorCode GrabVideoFrame(vcVideoHandle* handle, uint32_t position, int32_t mode, uint32_t count, int noRewindMark,
                           const uint32_t** pixels, uint32_t* width, uint32_t* height, uint32_t* rowLength);

// Shows every picture from the decoder's position to the end at (x, y) on
// the display; with a name also saves them as "<name><n>.<extension>" in
// the image format and the soundtrack as "<name>.wav". 0, ERR_BITMAP,
// ERR_MEM, ERR_WRITEFILE, ERR_WRITE (the WAVE file kept as far as it got)
// or the event loop's error.
vcErrorCode DumpVideoFrames(vcState* L, vcVideoHandle* handle, vcDisplay* display, int32_t x, int32_t y,
                            const char* name, int32_t format, const char* extension);

// 0x00RRGGBB words into pixels of formats 0 to 12 as ColorToPixel makes
// them (rows are lengths in pixels); other formats are left untouched.
void ConvertPixelRows(const uint32_t* source, void* destination, int32_t width, int32_t height, int32_t sourceRow,
                      int32_t destinationRow, vcPixelFormat format);
