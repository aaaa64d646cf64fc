// The built-in CDXL decoder: files of fixed-size frames, each with a
// 12-bit palette, planar picture data (plain or HAM) and 8-bit mono sound.
// Pictures come out as 32-bit RGB into the host's buffer, sound as signed
// 16-bit samples in host order.
#pragma once

#include "media/video/video_decoder.h"

const vcVideoDecoderOps* GetCdxlDecoder();
// Frames per second of a frame size: the data rates of single-, double-
// and quad-speed CD drives.
double CdxlFramesPerSecond(uint32_t frameSize);
