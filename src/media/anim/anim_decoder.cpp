/*
 * Opens an anim file through the first source that takes it and routes later frame, delay and
 * close calls to that source. OpenAnimDecoder allocates one vcAnimDecoder and offers it to the
 * plugins, then the built-in readers, then the native back end; the winner leaves its kind and
 * handle there. The other functions switch on that kind to cast the untyped handle back to its
 * real type, so kind and state must agree. A frame has to go back through FreeAnimDecoderFrame
 * with the same decoder, before CloseAnimDecoder frees it.
 */
#include "media/anim/anim_decoder.h"

#include <climits>
#include <cstring>

#include "core/errors/error_state.h"
#include "core/host/native_backends.h"
#include "core/runtime/memory.h"
#include "core/streams/adapter_call.h"
#include "core/streams/adapters.h"
#include "core/streams/file_stream.h"
#include "core/streams/loader_lists.h"
#include "media/anim/avi_reader.h"
#include "media/anim/iff_anim_reader.h"
#include "media/codecs/gif_codec.h"

namespace {

// Nothing checks that F is the signature belonging to the entry index; the caller has to pair them
// correctly. A null result means the plugin lacks the entry, and the callers test for that before
// CallAdapter.
template <typename F>
F AnimEntry(const vcPluginInfo* info, int entry) {
    return reinterpret_cast<F>(info->animEntries[entry]);
}

// Sizes a plugin reports are outside input: frames of more than 2^31 - 1
// bytes are refused like a file no reader takes.
bool SaneSize(uint32_t width, uint32_t height, uint32_t frames) {
    return width >= 1 && height >= 1 && frames >= 1 && frames <= uint32_t(INT32_MAX) &&
           uint64_t(width) * height * 4 <= uint64_t(INT32_MAX);
}

// Writes to d and to the outputs once a plugin has both opened the file and reported an accepted
// size, so a false return leaves d untouched for the next source.
bool OpenWithPlugin(vcAnimDecoder* d, const char* fileName, const char* loaders, const char* adapters,
                    int32_t loadTransparency, int32_t* width, int32_t* height, int32_t* frames, int32_t* alpha) {
    for (vcAdapterWalk walk(PLUGINCAPS_ANIM); vcPluginInfo* info = walk.Next();) {
        if (SkipLoaderPlugin(info, loaders, PLUGINCAPS_ANIM, true)) continue;
        auto open = AnimEntry<vcOpenAnimFn>(info, ANIMENTRY_OPENANIM);
        if (!open) continue;
        vcAnimOpenInfo oi{};
        oi.adapter = adapters;
        oi.flags = loadTransparency ? ANIMOPEN_LOADTRANSPARENCY : 0u;
        void* handle = CallAdapter(info, open, fileName, &oi);
        if (!handle) continue;
        if (!SaneSize(oi.width, oi.height, oi.frames)) {
            // The plugin already holds the file open here, so refusing its size means closing its
            // handle before the walk moves on.
            if (auto close = AnimEntry<vcCloseAnimFn>(info, ANIMENTRY_CLOSEANIM)) CallAdapter(info, close, handle);
            continue;
        }
        d->kind = ANIMDECODER_PLUGIN;
        d->state = handle;
        d->plugin = info;
        *width = int32_t(oi.width);
        *height = int32_t(oi.height);
        *frames = int32_t(oi.frames);
        *alpha = oi.alpha ? 1 : 0;
        return true;
    }
    return false;
}

// IFF and RIFF files start with a 4-byte tag and a 4-byte length, so their form type is compared
// at offset 8. The GIF test stops after five bytes and leaves the version's last letter open. 0
// can mean no match because the kinds start at 1.
int32_t SniffAnimKind(const uint8_t head[12]) {
    if (std::memcmp(head, "FORM", 4) == 0 && std::memcmp(head + 8, "ANIM", 4) == 0) return ANIMDECODER_IFFANIM;
    if (std::memcmp(head, "GIF87", 5) == 0 || std::memcmp(head, "GIF89", 5) == 0) return ANIMDECODER_GIF;
    if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "AVI ", 4) == 0) return ANIMDECODER_AVI;
    return 0;
}

// The built-in readers. 0 with d->state set when one took the file, 0
// without it when none did, or an error.
vcErrorCode OpenBuiltin(vcAnimDecoder* d, const char* fileName, const char* adapters, int32_t deinterlace,
                        int32_t loadTransparency, int32_t* width, int32_t* height, int32_t* frames) {
    vcFileStream* f = OpenFileStream(fileName, FILESTREAM_READ | FILESTREAM_ADAPTERS, adapters);
    if (!f) {
        SetErrorString(fileName);
        return ERR_READFILE;
    }
    // Sniffing consumes 12 bytes that the reader needs again, so a source that cannot be rewound
    // is refused first.
    if (IsStreamFile(f)) {
        CloseFileStream(f);
        return ERR_SEEKFILE;
    }
    uint8_t head[12] = {};
    // A file shorter than 12 bytes ends in ERR_READ, which OpenAnimDecoder returns at once without
    // asking the native back end. An unknown signature returns 0 instead and lets the search go
    // on.
    if (ReadFileStream(f, head, sizeof head) < sizeof head) {
        CloseFileStream(f);
        return ERR_READ;
    }
    const int32_t kind = SniffAnimKind(head);
    if (!kind) {
        CloseFileStream(f);
        return 0;
    }
    SeekFileStream(f, 0, SEEKMODE_BEGINNING);
    d->kind = kind;
    // The readers own the stream from here on, failing or not.
    switch (kind) {
    case ANIMDECODER_IFFANIM: d->state = OpenIffAnim(f, deinterlace, width, height, frames, loadTransparency); break;
    case ANIMDECODER_AVI: d->state = OpenAviReader(f, width, height, frames); break;
    default:
        d->state = OpenGifReader(f, width, height, frames, 0, 0, loadTransparency);
        // A file without a single frame is no anim.
        if (d->state && *frames < 1) {
            // state must be cleared after the close: OpenAnimDecoder takes a non-null state as
            // success and would hand out a closed reader.
            CloseGifReader(static_cast<vcGifReader*>(d->state));
            d->state = nullptr;
        }
    }
    return 0;
}

}  // namespace

vcErrorCode OpenAnimDecoder(const char* fileName, const char* loaders, const char* adapters, int32_t deinterlace,
                            int32_t loadTransparency, vcAnimDecoder** out, int32_t* width, int32_t* height,
                            int32_t* frames, int32_t* alpha, intptr_t* loaderKind) {
    *out = nullptr;
    *alpha = 0;
    ActivateLoaders(loaders, PLUGINCAPS_ANIM);
    // Zeroed, because a null state after OpenBuiltin is the sign that no built-in reader took the
    // file.
    auto* d = static_cast<vcAnimDecoder*>(AllocHostMem(sizeof(vcAnimDecoder), 1));
    if (!d) return ERR_MEM;
    if (OpenWithPlugin(d, fileName, loaders, adapters, loadTransparency, width, height, frames, alpha)) {
        if (loaderKind) *loaderKind = reinterpret_cast<intptr_t>(d->plugin);
        *out = d;
        return 0;
    }
    if (IsLoaderAllowed(loaders, "inbuilt", 0)) {
        // OpenBuiltin's errors arise before a reader exists, so freeing the bare record is enough
        // here.
        if (vcErrorCode err = OpenBuiltin(d, fileName, adapters, deinterlace, loadTransparency, width, height, frames)) {
            FreeHostMem(d);
            return err;
        }
        if (d->state) {
            if (loaderKind) *loaderKind = LOADER_INBUILT;
            *out = d;
            return 0;
        }
    }
    if (IsLoaderAllowed(loaders, "native", 0)) {
        if (void* handle = reinterpret_cast<void*>(intptr_t(OpenNativeAnim(fileName, nullptr, width, height, frames)))) {
            // Replaces a kind that OpenBuiltin may have left behind when it knew the signature but
            // its reader gave no state.
            d->kind = ANIMDECODER_NATIVE;
            d->state = handle;
            if (loaderKind) *loaderKind = LOADER_NATIVE;
            *out = d;
            return 0;
        }
    }
    FreeHostMem(d);
    SetErrorString(fileName);
    return ERR_OPENANIM2;
}

// transparency is cleared first because the AVI reader is not handed the pointer and a plugin's
// answer is copied just when it returned pixels. loadAlpha is passed on to plugins; the built-in
// readers are not told about it.
uint32_t* LoadAnimDecoderFrame(vcAnimDecoder* d, int32_t frame, int32_t loadAlpha, int32_t* transparency) {
    if (transparency) *transparency = 0;
    switch (d->kind) {
    case ANIMDECODER_GIF: return LoadGifFrame(static_cast<vcGifReader*>(d->state), frame, transparency);
    case ANIMDECODER_IFFANIM: return LoadIffAnimFrame(static_cast<vcIffAnimReader*>(d->state), frame, transparency);
    case ANIMDECODER_AVI: return LoadAviFrame(static_cast<vcAviReader*>(d->state), frame);
    case ANIMDECODER_PLUGIN: {
        auto load = AnimEntry<vcLoadFrameFn>(d->plugin, ANIMENTRY_LOADFRAME);
        if (!load) return nullptr;
        vcAnimFrameRequest request{};
        request.loadAlpha = loadAlpha ? 1u : 0u;
        uint32_t* pixels = CallAdapter(d->plugin, load, d->state, frame, &request);
        if (pixels && transparency) *transparency = request.transparency ? 1 : 0;
        return pixels;
    }
    // The native back end has no frames to give on this platform.
    default: return nullptr;
    }
}

// A plugin's frame may come from its own allocator, so it goes back through the plugin's entry and
// not to FreeHostMem. Other frames, also those given with a null decoder, are released as host
// memory.
void FreeAnimDecoderFrame(vcAnimDecoder* d, uint32_t* frame) {
    if (!frame) return;
    if (d && d->kind == ANIMDECODER_PLUGIN) {
        if (auto free = AnimEntry<vcFreeFrameFn>(d->plugin, ANIMENTRY_FREEFRAME)) CallAdapter(d->plugin, free, frame);
        return;
    }
    FreeHostMem(frame);
}

int32_t GetAnimDecoderFrameDelay(vcAnimDecoder* d, int32_t frame) {
    switch (d->kind) {
    case ANIMDECODER_GIF: {
        const uint32_t ms = GetGifFrameDelay(static_cast<vcGifReader*>(d->state), frame);
        // The GIF delay is unsigned: 3,000,000,000 would turn negative as an int32_t, so it is
        // held at 2,147,483,647.
        return ms > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(ms);
    }
    case ANIMDECODER_IFFANIM: return GetIffAnimFrameDelay(static_cast<vcIffAnimReader*>(d->state), frame);
    case ANIMDECODER_AVI: return GetAviFrameDelay(static_cast<vcAviReader*>(d->state), frame);
    case ANIMDECODER_NATIVE: return GetNativeAnimFrameDelay(d->state, frame);
    case ANIMDECODER_PLUGIN: {
        auto delay = AnimEntry<vcGetFrameDelayFn>(d->plugin, ANIMENTRY_GETFRAMEDELAY);
        return delay ? CallAdapter(d->plugin, delay, d->state, frame, static_cast<void*>(d)) : 0;
    }
    default: return 0;
    }
}

// The source is closed first, while kind, state and plugin can still be read from the record that
// is freed last.
void CloseAnimDecoder(vcAnimDecoder* d) {
    if (!d) return;
    switch (d->kind) {
    case ANIMDECODER_GIF: CloseGifReader(static_cast<vcGifReader*>(d->state)); break;
    case ANIMDECODER_IFFANIM: CloseIffAnim(static_cast<vcIffAnimReader*>(d->state)); break;
    case ANIMDECODER_AVI: CloseAviReader(static_cast<vcAviReader*>(d->state)); break;
    case ANIMDECODER_NATIVE: CloseNativeAnim(d->state); break;
    case ANIMDECODER_PLUGIN:
        if (auto close = AnimEntry<vcCloseAnimFn>(d->plugin, ANIMENTRY_CLOSEANIM)) CallAdapter(d->plugin, close, d->state);
        break;
    default: break;
    }
    FreeHostMem(d);
}

int IsIffAnimDecoder(const vcAnimDecoder* d) { return d && d->kind == ANIMDECODER_IFFANIM ? 1 : 0; }

int IsAnimFile(const char* fileName, const char* loaders, const char* adapters) {
    vcAnimDecoder* d = nullptr;
    int32_t width = 0, height = 0, frames = 0, alpha = 0;
    if (OpenAnimDecoder(fileName, loaders, adapters, 0, 0, &d, &width, &height, &frames, &alpha, nullptr)) return 0;
    // The frame count matters for GIFs alone: a GIF with one frame gives 0, while an AVI with one
    // frame still gives 1.
    const int result = d->kind == ANIMDECODER_GIF && frames < 2 ? 0 : 1;
    CloseAnimDecoder(d);
    return result;
}
