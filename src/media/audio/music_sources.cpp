// The sources a music plays: a sound stream, or a Protracker module loaded
// whole into a module player.
#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "media/audio/audio_engine.h"
#include "media/audio/audio_sample.h"
#include "media/audio/mixer.h"
#include "media/audio/module_player.h"
#include "media/audio/music.h"
#include "media/audio/playback_rate.h"
#include "media/audio/sound_stream.h"

namespace {

// A module file becomes a player over its bytes, which the player keeps.
vcErrorCode LoadModule(const char* name, vcSoundStream* stream, vcModulePlayer** out) {
    // Takes over the stream, which is closed on success and failure alike, so the caller must not
    // touch it afterwards. It stays open until the load is done because the bytes are read through
    // its handle.
    auto* file = static_cast<vcFileStream*>(stream->handle);
    void* data = nullptr;
    int64_t size = 0;
    vcErrorCode err = LoadFileIntoMemory(name, nullptr, file, &data, &size, 0, 0);
    CloseSoundStream(stream);
    if (err) return err;
    auto* bytes = static_cast<uint8_t*>(data);
    // With a null player this call only measures: it returns the size to allocate, or 0 for data
    // it rejects.
    size_t need = InitModulePlayer(nullptr, bytes, size_t(size), MODULE_OUTPUT_RATE);
    auto* player = need ? static_cast<vcModulePlayer*>(AllocHostMem(need, 1)) : nullptr;
    if (!need || !player) {
        FreeHostMem(data);
        if (need) return ERR_MEM;
        // Too short for the patterns its order list names.
        SetErrorString(name);
        return ERR_OPENSOUND2;
    }
    // From here the player points at bytes, which must live as long as it does. CloseMusicSource
    // frees both.
    InitModulePlayer(player, bytes, size_t(size), MODULE_OUTPUT_RATE);
    *out = player;
    return 0;
}

}  // namespace

// Every file is opened as a sound stream first, and a module is then swapped for a player. On an
// error no source stays open, and *kind and *source are left unwritten.
vcErrorCode OpenMusicStream(const char* name, const char* loaders, const char* adapters, uint32_t subsong,
                            uint32_t* kind, void** source, uint32_t* seekable, uint32_t* subsongs,
                            intptr_t* loader) {
    vcSoundStream* stream = nullptr;
    if (vcErrorCode err = OpenSoundStream(name, loaders, adapters, subsong, 1, &stream, loader)) return err;
    *seekable = stream->seekable;
    *subsongs = stream->subsongs;
    if (stream->kind == SOUNDKIND_MODULE) {
        vcModulePlayer* player = nullptr;
        // The stream is gone after this call, which is why seekable and subsongs are copied out
        // before it.
        if (vcErrorCode err = LoadModule(name, stream, &player)) return err;
        *kind = MUSICKIND_MODULE;
        *source = player;
        return 0;
    }
    // Halves are a second of frames: a stream needs a width and a rate the
    // outputs take, refused as a sample of the same file is.
    vcErrorCode err = stream->format < 0 ? ERR_8OR16BITONLY : CheckPlaybackRate(stream->rate);
    if (err) {
        CloseSoundStream(stream);
        if (err == ERR_8OR16BITONLY) SetErrorString(name);
        return err;
    }
    *kind = MUSICKIND_STREAM;
    *source = stream;
    return 0;
}

// Whatever plays the source must have let go of it first. The kind decides which type the pointer
// is cast to, so both have to come from the same OpenMusicStream or CreateCustomStream call.
void CloseMusicSource(uint32_t kind, void* source) {
    if (!source) return;
    if (kind == MUSICKIND_STREAM) {
        CloseSoundStream(static_cast<vcSoundStream*>(source));
    } else if (kind == MUSICKIND_MODULE) {
        auto* player = static_cast<vcModulePlayer*>(source);
        // Freed before the player, since the only pointer to the bytes is inside it.
        FreeHostMem(player->moduleData);
        FreeHostMem(player);
    }
}

void SeekMusicStream(uint32_t kind, vcSoundStream* stream, uint32_t ms) {
    if (kind != MUSICKIND_STREAM) return;
    // 1500 ms at 44100 Hz is frame 66150. In 32 bits the product would overflow after about 97
    // seconds at that rate.
    uint64_t frame = uint64_t(ms) * stream->rate / 1000u;
    SeekSoundStream(stream, frame > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(frame));
}

int64_t GetMusicInfo(uint32_t what, uint32_t kind, void* source, const char** text, void** pointer) {
    if (kind == MUSICKIND_MODULE) {
        switch (what) {
        case MUSICINFO_FORMATNAME:
            if (text) *text = "Protracker";
            return 0;
        case MUSICINFO_FORMAT: return SAMPLEFMT_STEREO16;
        case MUSICINFO_RATE: return MODULE_OUTPUT_RATE;
        // Covers the duration too, which makes CmdSeekMusic refuse modules.
        default: return -1;
        }
    }
    if (kind != MUSICKIND_STREAM) return -1;
    auto* s = static_cast<vcSoundStream*>(source);
    switch (what) {
    case MUSICINFO_DURATION: return StreamPassTime(s);
    case MUSICINFO_POSITION: {
        uint64_t at = uint64_t(s->positionSeconds) * 1000u + s->positionMicros / 1000u;
        uint64_t start = s->startTime.load(std::memory_order_acquire);
        // Without a start time no clock is running, so the stored position is the whole answer.
        if (!start) return int64_t(at);
        uint64_t pass = StreamPassTime(s);
        // Keeps the modulo below from dividing by zero.
        if (!pass) return 0;
        vcTimeVal now = AudioNow();
        vcTimeVal begin = UnpackTime(start);
        // A start time still ahead of now adds nothing, so the position can't run backwards.
        if (CmpTime(&now, &begin) > 0) {
            SubTime(&now, &begin);
            at += uint64_t(now.seconds) * 1000u + now.microseconds / 1000u;
        }
        // Repeats wrap into one pass: 150000 ms into a 60000 ms stream gives 30000.
        return int64_t(at % pass);
    }
    case MUSICINFO_FORMATNAME:
        if (text) *text = GetSoundStreamFormatName(s);
        return 0;
    case MUSICINFO_FORMAT: return s->format;
    case MUSICINFO_RATE: return s->rate;
    case MUSICINFO_BITRATE:
        if (!s->byteLength || !s->bytesPerFrame || !s->bits) return 0;
        // The division drops its remainder before the 8 is applied: 4 bytes at 44100 Hz give
        // 176400 / 1024 = 172, then 1376.
        return int64_t((uint64_t(s->bytesPerFrame) * s->rate / 1024u) * 8u);
    case MUSICINFO_FEED:
        if (pointer) *pointer = s->feed;
        return 0;
    default: return -1;
    }
}
