// The video stream of RIFF AVI files as anim frames: uncompressed 24-bit
// DIB frames, and Motion-JPEG frames completed into ordinary JPEG streams
// (standard Huffman tables where a frame has none). Random access through
// the idx1 index when the file has a usable one, else by walking the movi
// list.
#pragma once

#include <cstdint>

struct vcFileStream;
struct vcAviReader;

// Takes the stream over (closed on failure too). Null when the file is no
// AVI this reader plays.
vcAviReader* OpenAviReader(vcFileStream* stream, int32_t* width, int32_t* height, int32_t* frames);
// A new width x height buffer of 0x00RRGGBB words (FreeHostMem) of the
// 0-based frame, or null when it cannot be read.
uint32_t* LoadAviFrame(vcAviReader* reader, int32_t frame);
// Every frame: 0 (the player's frame rate decides).
int32_t GetAviFrameDelay(const vcAviReader* reader, int32_t frame);
void CloseAviReader(vcAviReader* reader);
