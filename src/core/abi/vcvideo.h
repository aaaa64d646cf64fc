// The video-decoder part of the plugin kit (PLUGINCAPS_VIDEO): the records
// a decoder fills and the shapes of its eleven entry points, in the order
// of vcPluginInfo's videoEntries.
#pragma once

#include <cstdint>

// Video decoders (PLUGINCAPS_VIDEO). The host zeroes the stream info, presets
// the file size to "not given" and passes the file adapters to use.
struct vcVideoStreamInfo {
    uint32_t width, height;      // out: frame size in pixels
    uint32_t duration;           // out: milliseconds
    uint32_t rate;               // out: soundtrack sample rate
    uint32_t channels;           // out: 0 no soundtrack, 1 mono, 2 stereo (signed 16-bit, host order)
    uint32_t seekByPosition;     // out: seek targets are stream positions, not milliseconds
    int32_t positionsPerSecond;  // out: with seekByPosition
    uint32_t directRGB;          // out: 32-bit pixels into the host's buffer instead of YUV 4:2:0 planes
    uint32_t flags;              // out: VIDEOSTREAM_*
    uint32_t reserved1;
    double framePeriod;          // out: seconds, 0 when not given
    uint32_t fileSizeHigh;       // in/out: 0xFFFFFFFF/0xFFFFFFFE means not given
    uint32_t fileSizeLow;
    const char* adapter;         // in
    uint32_t reserved2;
};
enum : uint32_t { VIDEOSTREAM_SEEKABLE = 0x1 };
// Filled by NextPacket.
struct vcVideoPacketInfo {
    void* packet;        // handed back to the decode calls and FreePacket
    uint32_t audio;      // nonzero: a soundtrack packet
    uint32_t size;       // bytes
    uint32_t reserved;
    double timestamp;    // seconds, -1.0 when not given
};
struct vcVideoFrameInfo {
    uint8_t** planes;     // in: up to four plane pointers to fill, or [0] = the RGB buffer of a direct-RGB stream
    int32_t* pitches;     // in: row lengths in bytes to fill
    uint32_t repeatCount; // out: half frame periods to hold the frame longer
    uint32_t position;    // out: stream position of the frame
    double timestamp;     // out: seconds, -1.0 when not given
    double preferredTimestamp;  // out: -1.0 when not given
};
struct vcVideoAudioInfo {
    void* buffer;        // in
    uint32_t capacity;   // in: bytes
    uint32_t produced;   // out: bytes
    uint32_t consumed;   // in/out: nonzero when the packet is used up
};
// A null handle declines the file.
using vcOpenVideoFn = void* (*)(const char* name, vcVideoStreamInfo* info);
using vcCloseVideoFn = void (*)(void* handle);
// 0 with a packet, -1 at the end; other negative results are retried.
using vcNextPacketFn = int32_t (*)(void* handle, vcVideoPacketInfo* packet);
using vcFreePacketFn = void (*)(void* handle, void* packet);
// 0 when a picture came out of the packet.
using vcDecodeVideoFrameFn = int32_t (*)(void* handle, void* packet, vcVideoFrameInfo* frame);
using vcDecodeAudioFrameFn = int32_t (*)(void* handle, void* packet, vcVideoAudioInfo* audio);
// 0 on success.
using vcSeekVideoFn = int32_t (*)(void* handle, uint32_t target, uint32_t byPosition);
using vcFlushVideoFn = void (*)(void* handle);
using vcGetVideoFramesFn = int32_t (*)(void* handle, int32_t flag);
using vcGetVideoFormatFn = const char* (*)(void* handle, int32_t flag);

enum : int {
    VIDEOENTRY_OPENVIDEO = 0,
    VIDEOENTRY_CLOSEVIDEO,
    VIDEOENTRY_NEXTPACKET,
    VIDEOENTRY_FREEPACKET,
    VIDEOENTRY_DECODEVIDEOFRAME,
    VIDEOENTRY_DECODEAUDIOFRAME,
    VIDEOENTRY_SEEKVIDEO,
    VIDEOENTRY_FLUSHAUDIO,
    VIDEOENTRY_FLUSHVIDEO,
    VIDEOENTRY_GETVIDEOFRAMES,
    VIDEOENTRY_GETVIDEOFORMAT,
};
