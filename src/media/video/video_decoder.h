// The decoder behind a video player: a video-decoder plugin, or the
// built-in CDXL decoder, reached through one dispatcher per operation.
#pragma once

#include <cstdint>

#include "core/abi/vcplugin.h"
#include "core/abi/vcvideo.h"

// The eleven decoder operations with the plugin entry points' shapes; the
// built-in decoder fills one of these.
struct vcVideoDecoderOps {
    vcOpenVideoFn openVideo;
    vcCloseVideoFn closeVideo;
    vcNextPacketFn nextPacket;
    vcFreePacketFn freePacket;
    vcDecodeVideoFrameFn decodeVideoFrame;
    vcDecodeAudioFrameFn decodeAudioFrame;
    vcSeekVideoFn seekVideo;
    vcFlushVideoFn flushAudio;
    vcFlushVideoFn flushVideo;
    vcGetVideoFramesFn getVideoFrames;
    vcGetVideoFormatFn getVideoFormat;
};

// Source kinds of a decoder reference.
enum : uint32_t { VIDEOSOURCE_PLUGIN = 1, VIDEOSOURCE_CDXL = 2 };

struct vcVideoDecoderRef {
    vcPluginInfo* plugin;  // null for the built-in decoder
    void* handle;          // the decoder's own
    uint32_t kind;         // VIDEOSOURCE_*
};

// The stream info as the host hands it to OpenVideo: zeroed, file size not
// given, the adapters to use.
void InitVideoStreamInfo(vcVideoStreamInfo* info, const char* adapters);
// Offers the file to the plugins of the video loader list that the loader
// list allows, in list order; the first that opens it wins. True with the
// reference and the info filled.
bool OpenVideoWithPlugin(vcVideoDecoderRef* ref, const char* name, const char* loaders, const char* adapters,
                         vcVideoStreamInfo* info);
bool OpenVideoWithCdxl(vcVideoDecoderRef* ref, const char* name, const char* adapters, vcVideoStreamInfo* info);

void DecoderCloseVideo(vcVideoDecoderRef* ref);
int32_t DecoderNextPacket(vcVideoDecoderRef* ref, vcVideoPacketInfo* packet);
void DecoderFreePacket(vcVideoDecoderRef* ref, void* packet);
int32_t DecoderDecodeVideoFrame(vcVideoDecoderRef* ref, void* packet, vcVideoFrameInfo* frame);
int32_t DecoderDecodeAudioFrame(vcVideoDecoderRef* ref, void* packet, vcVideoAudioInfo* audio);
int32_t DecoderSeekVideo(vcVideoDecoderRef* ref, uint32_t target, uint32_t byPosition);
void DecoderFlushAudio(vcVideoDecoderRef* ref);
void DecoderFlushVideo(vcVideoDecoderRef* ref);
int32_t DecoderGetVideoFrames(vcVideoDecoderRef* ref, int32_t flag);
const char* DecoderGetVideoFormat(vcVideoDecoderRef* ref, int32_t flag);
