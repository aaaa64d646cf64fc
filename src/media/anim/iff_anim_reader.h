// IFF ANIM files (Amiga animations): an ILBM first frame, then one FORM per
// further frame whose DLTA chunk changes the bit planes (byte vertical
// delta 5 with its exclusive-or form, short/long vertical deltas 7 and 8,
// offset runs 100 and 101 that may update one field of an interlaced
// picture). Frames come out as 0x00RRGGBB words (alpha set with
// loadTransparency on masking 2).
#pragma once

#include <cstdint>

struct vcFileStream;
struct vcIffAnimReader;

enum : int32_t { DEINTERLACE_DEFAULT = 0, DEINTERLACE_DOUBLE = 1 };

// Takes the stream over (closed on failure too). Null when the file is no
// readable ANIM.
vcIffAnimReader* OpenIffAnim(vcFileStream* stream, int32_t deinterlace, int32_t* width, int32_t* height,
                             int32_t* frames, int32_t loadTransparency);
// A new width x height buffer (FreeHostMem) of frame (0-based), or null
// when the frame cannot be decoded. *transparency (may be null): 1 when
// transparent pixels got alpha 0.
uint32_t* LoadIffAnimFrame(vcIffAnimReader* reader, int32_t frame, int32_t* transparency);
// Milliseconds; 0 for a frame whose delta was not read yet.
int32_t GetIffAnimFrameDelay(const vcIffAnimReader* reader, int32_t frame);
void CloseIffAnim(vcIffAnimReader* reader);

// Frame by frame without conversion: back to the first frame, and the
// plane buffer of the frame the next delta makes (null when it cannot be
// decoded), in the layout of the file's planes.
void RewindIffAnim(vcIffAnimReader* reader);
const uint8_t* DecodeNextIffAnimDelta(vcIffAnimReader* reader);
