// An audio-adapter plugin plays the engine's channels in place of the
// built-in driver: the engine allocates one adapter channel per playing
// channel, and the adapter pulls data from its own threads through the fill
// callback. Its entries sit in vcPluginInfo's audio slots in this order.
#pragma once

#include <cstdint>

struct vcTagItem;

enum vcAudioAdapterEntry : int {
    AUDIOENTRY_OPENAUDIO = 0,
    AUDIOENTRY_CLOSEAUDIO,
    AUDIOENTRY_ALLOCAUDIOCHANNEL,
    AUDIOENTRY_FREEAUDIOCHANNEL,
    AUDIOENTRY_SETCHANNELATTRIBUTES,
};

// The words of the adapter's info record the engine uses.
enum : uint32_t {
    AUDIOADAPTER_FIXED = 0x1,       // flag: may not be replaced
    AUDIOADAPTER_BUFFERONLY = 0x2,  // flag: an installed adapter changes its buffer length only
    AUDIOTAG_BUFFERLENGTH = 1,      // sample frames, preset 2048
    AUDIOTAG_CHANNELS = 2,
};
// Channel attribute tags of SetChannelAttributes, ended by tag 0.
enum : uint32_t {
    AUDIOATTR_VOLUME = 1,
    AUDIOATTR_PANNING = 2,
    AUDIOATTR_PITCH = 3,
};

// The engine's fill callback: writes `frames` frames of the channel's
// format into `buffer` and returns how many it delivered (fewer only when a
// sample has ended). 16-bit data is big-endian.
using vcAudioFillFn = int32_t (*)(intptr_t reserved1, intptr_t reserved2, void* buffer, int32_t frames,
                                  void* channel);

using vcOpenAudioFn = void* (*)(intptr_t reserved1, intptr_t reserved2);
using vcCloseAudioFn = void (*)(void* handle);
// format 0..5, rate in Hz, volume 0..64; the fill callback gets `channel`.
using vcAllocAudioChannelFn = void* (*)(void* handle, uint32_t format, uint32_t rate, uint32_t volume,
                                        vcAudioFillFn fill, intptr_t reserved1, void* channel,
                                        intptr_t reserved2);
using vcFreeAudioChannelFn = void (*)(void* handle, void* adapterChannel);
using vcSetChannelAttributesFn = void (*)(void* handle, void* adapterChannel, vcTagItem* tags);

// The fill callback handed to AllocAudioChannel.
int32_t AdapterFillChannel(intptr_t reserved1, intptr_t reserved2, void* buffer, int32_t frames, void* channel);
