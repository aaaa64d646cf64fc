// Opening sound files as streams (plugins, built-in readers, the native
// back end) and the read, seek and close dispatch by the stream's kind.
#include <cstring>

#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/streams/adapter_call.h"
#include "core/streams/adapters.h"
#include "core/streams/file_stream.h"
#include "core/streams/loader_lists.h"
#include "core/text/strings_bounded.h"
#include "core/vm/errors.h"
#include "media/audio/audio_sample.h"
#include "media/audio/sound_stream.h"
#include "platform/alsa_pcm.h"

namespace {

constexpr size_t kSniffSize = 1084;  // a Protracker module's "M.K." ends here
// The four-byte mark is the last thing in the sniffed block, since 1080 + 4 = 1084.
constexpr size_t kModuleMarkAt = 1080;

// The table is untyped, so F must be the function type that belongs to this entry. A plugin may
// leave an entry null, which is why callers test the result before they call it.
template <typename F>
F SoundEntry(const vcPluginInfo* info, int entry) {
    return reinterpret_cast<F>(info->soundEntries[entry]);
}

// Anything but 16 bits counts as one byte a sample, and anything but two channels as mono: 16-bit
// stereo gives 4, 8-bit stereo 2.
uint32_t FrameBytes(uint32_t bits, uint32_t channels) {
    if (bits == 16) return channels == 2 ? 4 : 2;
    return channels == 2 ? 2 : 1;
}

// The first plugin that returns a handle and reports one or two channels wins. The stream is
// written only after both tests, so on false OpenBuiltin gets it as OpenSoundStream prepared it.
bool OpenWithPlugin(vcSoundStream* s, const char* name, const char* loaders, const char* adapters,
                    uint32_t subsong, intptr_t* loader) {
    for (vcAdapterWalk walk(PLUGINCAPS_SOUND); vcPluginInfo* info = walk.Next();) {
        if (SkipLoaderPlugin(info, loaders, PLUGINCAPS_SOUND, true)) continue;
        auto open = SoundEntry<vcOpenStreamFn>(info, SOUNDENTRY_OPENSTREAM);
        if (!open) continue;
        vcStreamInfo si{};
        si.subsongIndex = subsong;
        // Set before the call, so a plugin that leaves the field alone reports one subsong.
        si.subsongs = 1;
        si.adapter = adapters;
        void* handle = CallAdapter(info, open, name, &si);
        if (!handle) continue;
        // The plugin's channel count is outside input: the outputs play
        // mono and stereo only, as for a WAVE file.
        if (si.channels != 1 && si.channels != 2) {
            // The handle is already open and the stream does not hold it yet, so nobody else would
            // close it once the walk moves on.
            if (auto close = SoundEntry<vcCloseStreamFn>(info, SOUNDENTRY_CLOSESTREAM))
                CallAdapter(info, close, handle);
            continue;
        }
        s->kind = SOUNDKIND_PLUGIN;
        s->handle = handle;
        s->plugin = info;
        s->rate = si.rate;
        s->frames = si.frames;
        s->totalFrames = si.frames;
        s->channels = si.channels;
        s->bits = si.bits;
        // Only the sample format bits stay in the flags; whether the stream can seek goes to its
        // own field below.
        s->flags = si.flags & (PCMFLAG_BIGENDIAN | PCMFLAG_SIGNED);
        s->seekable = (si.flags & SOUNDFLAG_SEEKABLE) ? 1 : 0;
        s->subsongs = si.subsongs;
        s->bytesPerFrame = FrameBytes(si.bits, si.channels);
        // Saturated, not wrapped: a huge count must not read as no data.
        const uint64_t bytes = uint64_t(s->bytesPerFrame) * si.frames;
        // At 4 bytes a frame, 0x40000000 frames make 2^32 bytes, which would wrap to 0 and make
        // IsSoundFile say no.
        s->byteLength = bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes);
        s->frameUnit = 1;
        *loader = reinterpret_cast<intptr_t>(info);
        return true;
    }
    return false;
}

// Each length test comes before the compares it covers, so a short file is never judged by bytes
// that were not read. A form type stands at offset 8, behind the four-byte tag and the four-byte
// size. The module mark needs the full block, as it fills its last bytes.
uint32_t Sniff(const uint8_t* head, size_t got) {
    if (got >= 12 && std::memcmp(head, "FORM", 4) == 0) {
        if (std::memcmp(head + 8, "8SVX", 4) == 0) return SOUNDKIND_8SVX;
        if (std::memcmp(head + 8, "16SV", 4) == 0) return SOUNDKIND_16SV;
    }
    if (got >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) return SOUNDKIND_WAVE;
    if (got == kSniffSize && std::memcmp(head + kModuleMarkAt, "M.K.", 4) == 0) return SOUNDKIND_MODULE;
    return SOUNDKIND_NONE;
}

// 1 taken, 0 passed on, or an error code.
vcErrorCode OpenBuiltin(vcSoundStream* s, const char* name, const char* adapters, bool* taken) {
    vcFileStream* f = OpenFileStream(name, FILESTREAM_READ | FILESTREAM_ADAPTERS | FILESTREAM_EMULATESEEK, adapters);
    // A file that cannot be opened is an error and ends the whole search. One that is merely not
    // recognized returns 0 with *taken still false, so the native back end gets its turn.
    if (!f) {
        SetErrorString(name);
        return ERR_READFILE;
    }
    auto* head = static_cast<uint8_t*>(AllocHostMem(kSniffSize, 0));
    if (!head) {
        CloseFileStream(f);
        return ERR_MEM;
    }
    size_t got = ReadFileStream(f, head, kSniffSize);
    uint32_t kind = Sniff(head, got);
    FreeHostMem(head);
    if (kind == SOUNDKIND_NONE) {
        CloseFileStream(f);
        return 0;
    }
    // Set before the reader's open, which is given nothing but the stream.
    s->handle = f;
    s->kind = kind;
    // A module has no reader here: the open file itself stays as the handle, and CloseSoundStream
    // closes it.
    if (kind == SOUNDKIND_MODULE) {
        s->seekable = 0;
        *taken = true;
        return 0;
    }
    // A refusing reader closes the file itself.
    *taken = GetSoundReader(kind)->open(s) != 0;
    // The handle now points to a closed file, so it is cleared together with the kind before
    // another opener is tried.
    if (!*taken) {
        s->handle = nullptr;
        s->kind = SOUNDKIND_NONE;
    }
    return 0;
}

}  // namespace

// Plugins come first, then the built-in readers, then the native back end, the last two only if
// the loader list allows them. *stream is written on success alone, while *loader may have changed
// on a failure too.
vcErrorCode OpenSoundStream(const char* name, const char* loaders, const char* adapters, uint32_t subsong,
                            uint32_t streaming, vcSoundStream** stream, intptr_t* loader) {
    auto* s = static_cast<vcSoundStream*>(AllocHostMem(sizeof(vcSoundStream), 1));
    if (!s) return ERR_MEM;
    // These are defaults for openers that do not set the fields; OpenWithPlugin overwrites
    // seekable and subsongs.
    s->streaming = streaming;
    s->seekable = 1;
    s->subsongs = 1;
    *loader = SOUNDLOADER_INBUILT;
    ActivateLoaders(loaders, PLUGINCAPS_SOUND);
    bool taken = OpenWithPlugin(s, name, loaders, adapters, subsong, loader);
    if (!taken && IsLoaderAllowed(loaders, "inbuilt", 0)) {
        if (vcErrorCode err = OpenBuiltin(s, name, adapters, &taken)) {
            FreeHostMem(s);
            return err;
        }
    }
    if (!taken) {
        // This error stands when the list does not allow the native back end; otherwise that back
        // end's own result replaces it.
        vcErrorCode err = ERR_OPENSOUND2;
        if (IsLoaderAllowed(loaders, "native", 0)) err = OpenNativeSound(name);
        if (err) {
            FreeHostMem(s);
            SetErrorString(name);
            return err;
        }
        s->kind = SOUNDKIND_NATIVE;
        *loader = SOUNDLOADER_NATIVE;
    }
    // Built after the openers have run, because they decide the format; StartServerStream passes
    // the resulting code to its adapter channel.
    vcPcmFormat pcm = {s->bits, s->bytesPerFrame, s->channels, s->flags};
    s->format = GetPcmFormatCode(pcm);
    *stream = s;
    return 0;
}

// *end is not cleared here, so the caller sets it to 0 first, as FillStreamHalf does. The native
// case does not report an end at all, which leaves a short count as the sign of it.
uint32_t ReadSoundStream(vcSoundStream* stream, void* buffer, uint32_t frames, uint32_t* end) {
    uint32_t delivered = 0;
    switch (stream->kind) {
    case SOUNDKIND_8SVX:
    case SOUNDKIND_16SV:
    case SOUNDKIND_WAVE:
        delivered = GetSoundReader(stream->kind)->read(stream, static_cast<uint8_t*>(buffer), frames, end);
        break;
    case SOUNDKIND_NATIVE: delivered = ReadNativeSound(stream->handle, buffer, frames); break;
    case SOUNDKIND_CUSTOM: delivered = ReadCustomStream(stream, static_cast<uint8_t*>(buffer), frames, end); break;
    case SOUNDKIND_PLUGIN: {
        // The zeros matter when the plugin has no entry for samples: nothing is delivered, and the
        // caller sees a short read.
        vcStreamRequest request{buffer, frames, 0, 0};
        auto samples = SoundEntry<vcStreamSamplesFn>(stream->plugin, SOUNDENTRY_STREAMSAMPLES);
        // A playing stream is read on its refill thread: a script error the
        // plugin raises there ends the stream.
        if (samples && CatchOffScriptRaise([&] { CallAdapter(stream->plugin, samples, stream->handle, &request); })) {
            // Whatever count the plugin wrote before the error is dropped, so a half-written
            // buffer is not played.
            request.framesDelivered = 0;
            request.endFlag = 1;
        }
        // The plugin's count is outside input: never more than asked.
        delivered = request.framesDelivered < frames ? request.framesDelivered : frames;
        // The end is passed on even when the count was cut down, so frames and an end can arrive
        // together.
        if (end && request.endFlag) *end = 1;
        break;
    }
    default: break;
    }
    stream->lastReadFrames = delivered;
    stream->lastReadBytes = delivered * stream->bytesPerFrame;
    // FillStreamHalf compares this running count with totalFrames to find the end of a pass.
    stream->position += delivered;
    return delivered;
}

// Moves only the reading place and leaves the time fields and startTime alone, so FillStreamHalf
// can loop during playback without disturbing the clock. SeekSoundStream adds the time fields.
void MoveSoundStream(vcSoundStream* stream, uint32_t frame) {
    switch (stream->kind) {
    case SOUNDKIND_8SVX:
    case SOUNDKIND_16SV:
    case SOUNDKIND_WAVE: GetSoundReader(stream->kind)->seek(stream, frame); break;
    case SOUNDKIND_NATIVE: SeekNativeSound(stream->handle, frame); break;
    case SOUNDKIND_PLUGIN:
        // Frame 0 is let through even for a plugin that cannot seek, because looping needs the way
        // back to the beginning. Any other frame is ignored and the position stays.
        if (stream->seekable || frame == 0) {
            auto seek = SoundEntry<vcSeekStreamFn>(stream->plugin, SOUNDENTRY_SEEKSTREAM);
            if (seek) CatchOffScriptRaise([&] { CallAdapter(stream->plugin, seek, stream->handle, frame); });
            stream->position = frame;
        }
        break;
    default: break;
    }
}

void SeekSoundStream(vcSoundStream* stream, uint32_t frame) {
    MoveSoundStream(stream, frame);
    // Frame 66150 at 44100 Hz gives 1500000 microseconds, stored as 1 second and 500000. The
    // product is taken in 64 bits, and a rate of 0 gives time 0.
    uint64_t micros = stream->rate ? uint64_t(frame) * 1000000u / stream->rate : 0;
    stream->positionSeconds = static_cast<uint32_t>(micros / 1000000u);
    stream->positionMicros = static_cast<uint32_t>(micros % 1000000u);
    // With 0 here StopStreamChannel adds no elapsed time to the new position.
    stream->startTime.store(0, std::memory_order_relaxed);
}

void CloseSoundStream(vcSoundStream* stream) {
    if (!stream) return;
    switch (stream->kind) {
    case SOUNDKIND_8SVX:
    case SOUNDKIND_16SV:
    case SOUNDKIND_WAVE: GetSoundReader(stream->kind)->close(stream); break;
    case SOUNDKIND_NATIVE: CloseNativeSound(stream->handle); break;
    case SOUNDKIND_PLUGIN: {
        auto close = SoundEntry<vcCloseStreamFn>(stream->plugin, SOUNDENTRY_CLOSESTREAM);
        if (close) CallAdapter(stream->plugin, close, stream->handle);
        break;
    }
    case SOUNDKIND_MODULE: CloseFileStream(static_cast<vcFileStream*>(stream->handle)); break;
    case SOUNDKIND_CUSTOM:
        // The queue is emptied while its lock and the feed still exist; both are freed after it.
        DropStreamQueue(stream);
        FreeMutex(stream->feed->queueLock);
        FreeHostMem(stream->feed);
        break;
    default: break;
    }
    // Freed after the switch, since the close calls above still use the stream.
    FreeHostMem(stream->scratch);
    FreeHostMem(stream);
}

// Null means that no name is known, as for a native stream or a plugin without this entry, so
// callers must test it.
const char* GetSoundStreamFormatName(const vcSoundStream* stream) {
    switch (stream->kind) {
    case SOUNDKIND_8SVX:
    case SOUNDKIND_16SV:
    case SOUNDKIND_WAVE: return GetSoundReader(stream->kind)->name;
    case SOUNDKIND_PLUGIN: {
        auto name = SoundEntry<vcGetFormatNameFn>(stream->plugin, SOUNDENTRY_GETFORMATNAME);
        return name ? CallAdapter(stream->plugin, name, stream->handle) : nullptr;
    }
    case SOUNDKIND_CUSTOM: return "Custom stream";
    case SOUNDKIND_MODULE: return "Protracker";
    default: return nullptr;
    }
}

int IsSoundFile(const char* name, const char* loaders, const char* adapters) {
    vcSoundStream* s = nullptr;
    intptr_t loader = 0;
    if (OpenSoundStream(name, loaders, adapters, 0, 0, &s, &loader)) return 0;
    // A file counts only if opening it gave a complete sample format and some data; a module opens
    // too but is ruled out by its kind.
    int sound = s->kind != SOUNDKIND_MODULE && s->byteLength && s->bytesPerFrame && s->bits;
    CloseSoundStream(s);
    return sound ? 1 : 0;
}

int GetSoundFileFormat(const char* name, const char* loaders, const char* adapters, char* format, size_t size) {
    vcSoundStream* s = nullptr;
    intptr_t loader = 0;
    const char* text = "Unknown";
    int found = OpenSoundStream(name, loaders, adapters, 0, 1, &s, &loader) == 0;
    // A stream that opens but has no name keeps "Unknown", yet the result is still 1.
    if (found && GetSoundStreamFormatName(s)) text = GetSoundStreamFormatName(s);
    // Copied before the close: a plugin's name may go with its stream.
    CopyStringBounded(format, size, text);
    if (found) CloseSoundStream(s);
    return found ? 1 : 0;
}
