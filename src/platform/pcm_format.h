// PCM data as the sound outputs take it: six format codes of 8- or 16-bit
// frames and the record an output needs to play data as it is.
#pragma once

#include <cstdint>

// Format codes: 0 mono and 1 stereo 8-bit unsigned, 2 mono and 3 stereo
// 8-bit signed, 4 mono and 5 stereo 16-bit signed.
enum : uint32_t {
    SAMPLEFMT_MONO8U = 0,
    SAMPLEFMT_STEREO8U = 1,
    SAMPLEFMT_MONO8 = 2,
    SAMPLEFMT_STEREO8 = 3,
    SAMPLEFMT_MONO16 = 4,
    SAMPLEFMT_STEREO16 = 5,
};

enum : uint32_t {
    PCMFLAG_BIGENDIAN = 0x1,  // 16-bit data stored big-endian
    PCMFLAG_SIGNED = 0x2,
};

// What an output needs to know to take the data as it is.
struct vcPcmFormat {
    uint32_t bits;  // 8 or 16
    uint32_t bytesPerFrame;
    uint32_t channels;  // 1 or 2, interleaved left first
    uint32_t flags;     // PCMFLAG_*
};

// Bytes per frame of a format code, 0 for an unknown code.
uint32_t GetSampleFrameSize(uint32_t format);
// Channels of a format code: 2 for the stereo codes, else 1.
uint32_t GetSampleChannels(uint32_t format);
