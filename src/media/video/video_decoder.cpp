/*
 * Routes each decoder operation either to the built-in CDXL decoder or to the plugin that opened
 * the file. One of the two open functions fills a reference with plugin, handle and kind; the
 * wrappers then hand it to Dispatch or DispatchVoid, which pick the target by kind. A reference
 * must come from a successful open, because neither dispatcher checks the handle. Plugin
 * operations on an open video run inside CatchOffScriptRaise, built-in ones are called directly.
 */
#include "media/video/video_decoder.h"

#include "core/streams/adapter_call.h"
#include "core/streams/adapters.h"
#include "core/streams/loader_lists.h"
#include "core/vm/errors.h"
#include "media/codecs/cdxl_decoder.h"

namespace {

// The cast checks nothing: F must be the true type of the slot at this index. The wrappers get F
// from the vcVideoDecoderOps member they name, so index and member have to be the same operation.
template <typename F>
F Entry(const vcPluginInfo* info, int entry) {
    return reinterpret_cast<F>(info->videoEntries[entry]);
}

// Calls the operation of the reference's decoder: the plugin's entry (none
// answers `none`) or the built-in one. Most calls come from the player's
// threads: a script error the plugin raises there answers `none` (a
// dropped packet, the end of the stream, a failed seek).
template <typename F, typename R, typename... Args>
R Dispatch(const vcVideoDecoderRef* ref, int entry, F vcVideoDecoderOps::*op, R none, Args... args) {
    if (ref->kind == VIDEOSOURCE_CDXL) return (GetCdxlDecoder()->*op)(ref->handle, args...);
    auto fn = Entry<F>(ref->plugin, entry);
    if (!fn) return none;
    // Preset so that a raise inside the lambda, which skips the assignment, still leaves a defined
    // value.
    R result = none;
    if (CatchOffScriptRaise([&] { result = CallAdapter(ref->plugin, fn, ref->handle, args...); })) return none;
    return result;
}

template <typename F, typename... Args>
void DispatchVoid(const vcVideoDecoderRef* ref, int entry, F vcVideoDecoderOps::*op, Args... args) {
    if (ref->kind == VIDEOSOURCE_CDXL) {
        (GetCdxlDecoder()->*op)(ref->handle, args...);
        return;
    }
    if (auto fn = Entry<F>(ref->plugin, entry))
        CatchOffScriptRaise([&] { CallAdapter(ref->plugin, fn, ref->handle, args...); });
}

}  // namespace

void InitVideoStreamInfo(vcVideoStreamInfo* info, const char* adapters) {
    *info = {};
    // The two halves together read 0xFFFFFFFFFFFFFFFE, or -2 as a signed 64-bit number; the zeros
    // from the line above would instead look like an empty file.
    info->fileSizeHigh = 0xFFFFFFFFu;
    info->fileSizeLow = 0xFFFFFFFEu;
    info->adapter = adapters;
}

bool OpenVideoWithPlugin(vcVideoDecoderRef* ref, const char* name, const char* loaders, const char* adapters,
                         vcVideoStreamInfo* info) {
    for (vcAdapterWalk walk(PLUGINCAPS_VIDEO); vcPluginInfo* plugin = walk.Next();) {
        if (SkipLoaderPlugin(plugin, loaders, PLUGINCAPS_VIDEO, true)) continue;
        auto open = Entry<vcOpenVideoFn>(plugin, VIDEOENTRY_OPENVIDEO);
        if (!open) continue;
        // Done anew for each candidate, so nothing a refusing plugin wrote into the info reaches
        // the next one.
        InitVideoStreamInfo(info, adapters);
        void* handle = CallAdapter(plugin, open, name, info);
        if (!handle) continue;
        *ref = {plugin, handle, VIDEOSOURCE_PLUGIN};
        return true;
    }
    return false;
}

bool OpenVideoWithCdxl(vcVideoDecoderRef* ref, const char* name, const char* adapters, vcVideoStreamInfo* info) {
    InitVideoStreamInfo(info, adapters);
    void* handle = GetCdxlDecoder()->openVideo(name, info);
    if (!handle) return false;
    *ref = {nullptr, handle, VIDEOSOURCE_CDXL};
    return true;
}

void DecoderCloseVideo(vcVideoDecoderRef* ref) {
    // Together with the reset below this makes a second close do nothing.
    if (!ref->handle) return;
    DispatchVoid(ref, VIDEOENTRY_CLOSEVIDEO, &vcVideoDecoderOps::closeVideo);
    ref->handle = nullptr;
}

int32_t DecoderNextPacket(vcVideoDecoderRef* ref, vcVideoPacketInfo* packet) {
    // A missing plugin entry gives -1 too, the code on which DumpVideoFrames ends its loop.
    return Dispatch(ref, VIDEOENTRY_NEXTPACKET, &vcVideoDecoderOps::nextPacket, int32_t(-1), packet);
}

void DecoderFreePacket(vcVideoDecoderRef* ref, void* packet) {
    DispatchVoid(ref, VIDEOENTRY_FREEPACKET, &vcVideoDecoderOps::freePacket, packet);
}

int32_t DecoderDecodeVideoFrame(vcVideoDecoderRef* ref, void* packet, vcVideoFrameInfo* frame) {
    return Dispatch(ref, VIDEOENTRY_DECODEVIDEOFRAME, &vcVideoDecoderOps::decodeVideoFrame, int32_t(-1), packet,
                    frame);
}

int32_t DecoderDecodeAudioFrame(vcVideoDecoderRef* ref, void* packet, vcVideoAudioInfo* audio) {
    return Dispatch(ref, VIDEOENTRY_DECODEAUDIOFRAME, &vcVideoDecoderOps::decodeAudioFrame, int32_t(-1), packet,
                    audio);
}

int32_t DecoderSeekVideo(vcVideoDecoderRef* ref, uint32_t target, uint32_t byPosition) {
    return Dispatch(ref, VIDEOENTRY_SEEKVIDEO, &vcVideoDecoderOps::seekVideo, int32_t(-1), target, byPosition);
}

void DecoderFlushAudio(vcVideoDecoderRef* ref) {
    DispatchVoid(ref, VIDEOENTRY_FLUSHAUDIO, &vcVideoDecoderOps::flushAudio);
}

void DecoderFlushVideo(vcVideoDecoderRef* ref) {
    DispatchVoid(ref, VIDEOENTRY_FLUSHVIDEO, &vcVideoDecoderOps::flushVideo);
}

int32_t DecoderGetVideoFrames(vcVideoDecoderRef* ref, int32_t flag) {
    return Dispatch(ref, VIDEOENTRY_GETVIDEOFRAMES, &vcVideoDecoderOps::getVideoFrames, int32_t(0), flag);
}

const char* DecoderGetVideoFormat(vcVideoDecoderRef* ref, int32_t flag) {
    // Dispatch deduces its result type from this argument alone; a bare nullptr would make it
    // std::nullptr_t instead of a string pointer.
    return Dispatch(ref, VIDEOENTRY_GETVIDEOFORMAT, &vcVideoDecoderOps::getVideoFormat,
                    static_cast<const char*>(nullptr), flag);
}
