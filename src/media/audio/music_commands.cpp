// The music and module commands of the "sound" library (the module names
// are the same handlers).
#include <cstring>
#include <strings.h>

#include "core/applet/linked_files.h"
#include "core/host/poll_wait.h"
#include "core/runtime/console.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/table_fields.h"
#include "core/streams/loader_lists.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/value.h"
#include "display/events/event_message.h"
#include "display/events/event_pump.h"
#include "display/events/handler_registry.h"
#include "media/audio/audio_engine.h"
#include "media/audio/audio_sample.h"
#include "media/audio/module_player.h"
#include "media/audio/music.h"
#include "media/audio/playback_rate.h"
#include "media/audio/sample_commands.h"
#include "media/audio/sound_library.h"
#include "media/audio/sound_stream.h"
#include "surface/event_types.h"

namespace {

// Must stay equal to the constant of the same name in music_library.cpp, where AddMusic starts new
// musics at it.
constexpr uint32_t kFullVolume = 64;
constexpr int32_t kPollMs = 10;

// The music of argument `index`, or without one (none or nil) `fallback`
// (none: ERR_WRONGUSAGE).
vcErrorCode MusicOrDefault(vcState* L, int index, vcMusic* fallback, vcMusic** out) {
    // A nil counts as left out, so a script can pass nil to get the fallback. An id that is given
    // but unknown returns FindMusicById's error and never falls back.
    if (GetStackTop(L) >= index && GetValueType(L, index) != VMT_NIL)
        return FindMusicById(CheckObjectId(L, index), out);
    *out = fallback;
    return fallback ? 0 : ERR_WRONGUSAGE;
}

// The start of a command that does nothing without sound: the argument
// count, the device, the music of argument 1. False when the command ends
// with *result.
bool BeginMusicCommand(vcState* L, int minimum, int maximum, vcMusic** music, int* result) {
    CheckArgCount(L, minimum, maximum, 0, 0);
    vcErrorCode err = 0;
    // Whatever SoundReady leaves in err becomes the result, 0 included, so callers have to test
    // the returned bool and not *result.
    if (!SoundReady(L, &err)) {
        *result = err;
        return false;
    }
    *result = FindMusicById(CheckObjectId(L, 1), music);
    return *result == 0;
}

// The same for a command whose music argument may be left out (then
// `fallback`).
bool BeginOptionalMusicCommand(vcState* L, vcMusic* fallback, vcMusic** music, int* result) {
    CheckArgCount(L, 0, 1, 0, 0);
    vcErrorCode err = 0;
    if (!SoundReady(L, &err)) {
        *result = err;
        return false;
    }
    *result = MusicOrDefault(L, 1, fallback, music);
    return *result == 0;
}

// The current module's song position (what 2) or row (what 1); -1 when no
// module plays.
int32_t ModulePosition(int32_t what) {
    vcMusic* m = GetCurrentMusic();
    // A pause clears the current music, so a paused module answers -1 as well.
    if (!m || m->kind != MUSICKIND_MODULE || m->state != MUSICSTATE_PLAYING) return -1;
    return AccessModulePosition(static_cast<vcModulePlayer*>(m->source), what, 0);
}

// Polls until the position is at or past the wanted one, or the module ends. A wait for 4 that
// starts at 6 returns at once. A target the song never reaches, or NaN, never compares true, so
// that wait lasts as long as the module plays.
int WaitModulePosition(vcState* L, int32_t what) {
    CheckArgCount(L, 1, 1, 0, 0);
    double wanted = CheckNumber(L, 1);
    for (;;) {
        // Looked up afresh each round, so the loop keeps no music pointer across the event pump.
        int32_t at = ModulePosition(what);
        // A module that stops playing is waited for no longer.
        if (at < 0 || at >= wanted) return 0;
        vcErrorCode result = 0;
        // A stop without an error of its own is a termination signal: the
        // wait ends and the call's end stops the script.
        if (PumpEvents(L, 2, nullptr, &result)) return result;
        SleepStoppably(kPollMs);
    }
}

// The stream's sample value from a script number, in its width.
void PutFrameValue(uint8_t* at, uint32_t bits, double value) {
    // NaN becomes 0 and huge values are pinned first, because casting a double outside the int64_t
    // range is undefined. After that only the low bits count, so values wrap: 70000 (0x11170) is
    // stored in 16 bits as 0x1170, which is 4464.
    int64_t v = !(value == value) ? 0 : value >= 9.2e18 ? INT64_MAX : value <= -9.2e18 ? INT64_MIN : int64_t(value);
    if (bits == 16) {
        // High byte first: 258 is written as 1, 2.
        at[0] = uint8_t(uint64_t(v) >> 8);
        at[1] = uint8_t(v);
    } else {
        at[0] = uint8_t(v);
    }
}

// "pcm": frames x channels numbers from data[0]; a missing or non-number
// value is silence.
vcErrorCode FillFromPcm(vcState* L, const vcSoundStream* s, vcStreamBuffer* block) {
    if (GetStackTop(L) < 4 || GetValueType(L, 4) != VMT_TABLE) return ERR_WRONGUSAGE;
    PushString(L, "data");
    // Replaces the key on the stack with its value. Each SetStackTop(L, -2) below pops one entry,
    // so the stack ends as it began.
    GetTable(L, 4);
    if (GetValueType(L, -1) != VMT_TABLE) {
        SetStackTop(L, -2);
        return ERR_WRONGUSAGE;
    }
    // An absolute index, because every value the loop pushes shifts what -1 means.
    int table = GetStackTop(L);
    uint32_t width = s->bits / 8;
    // Values are interleaved, so in stereo the second channel of frame 3 is data[7]. The product
    // is taken in 64 bits, as the frame count alone may reach UINT32_MAX.
    uint64_t values = uint64_t(block->frameCount) * s->channels;
    for (uint64_t i = 0; i < values; ++i) {
        uint8_t* at = block->data + i * width;
        GetTableIndexRaw(L, table, i > INT32_MAX ? INT32_MAX : static_cast<int>(i));
        if (GetValueType(L, -1) == VMT_NUMBER) PutFrameValue(at, s->bits, GetNumber(L, -1));
        else std::memset(at, SilenceByteOf(s), width);
        SetStackTop(L, -2);
    }
    SetStackTop(L, -2);
    return 0;
}

// "sample": the options table names a sample in its "id" field, and its frames are converted
// straight into the block in the stream's own width and channel count.
vcErrorCode FillFromSample(vcState* L, const vcSoundStream* s, vcStreamBuffer* block) {
    if (GetStackTop(L) < 4 || GetValueType(L, 4) != VMT_TABLE) return ERR_WRONGUSAGE;
    vcObjectId id{};
    int present = 0;
    GetTableFieldObjectId(L, 4, "id", &id, &present);
    if (!present) return ERR_WRONGUSAGE;
    return ConvertSampleFrames(L, 4, CONVERTSOURCE_SAMPLEFREE, id, nullptr, block->data, s->bits, 0, s->channels,
                               block->frameCount, 1);
}

}  // namespace

// The checks come first, then the source, the record and its name copy, and AddMusic last. As
// AddMusic is what discards a music that already has this id, a failed load leaves that one in the
// list.
int CmdOpenMusic(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    const vcIntArg id = CheckNewObjectNumber(L, 1);
    char name[1024];
    CopyStringBounded(name, sizeof name, CheckFileNameArg(L, 2, 0, nullptr));
    vcLoaderOptions options;
    ReadLoaderOptions(L, 3, &options);
    vcErrorCode err = 0;
    if (!SoundObjectsAllowed(L, &err)) return err;
    // Refused before anything loads, so the old music stays as it was.
    if (!id.absent && (err = CheckMusicReplaceable(id.value))) return err;
    PrintFileMessage("Loading music %s", name, 1);
    uint32_t kind = 0, seekable = 0, subsongs = 1;
    void* source = nullptr;
    intptr_t loader = 0;
    err = OpenMusicStream(name, options.Loader(), options.Adapter(), 0, &kind, &source, &seekable, &subsongs,
                          &loader);
    // Each step is skipped when the one before it failed, so all failures meet in the !copy
    // branch.
    auto* m = err ? nullptr : static_cast<vcMusic*>(AllocHostMem(sizeof(vcMusic), 1));
    char* copy = m ? CopyHostText(name, std::strlen(name)) : nullptr;
    if (!copy) {
        // With err still 0 the source did open but memory ran out. No record will own the source,
        // so it is closed here.
        if (!err) {
            CloseMusicSource(kind, source);
            FreeHostMem(m);
            err = ERR_MEM;
        }
        PrintProgressFailed();
        return err;
    }
    m->fileName = copy;
    m->source = source;
    m->kind = kind;
    m->seekable = seekable;
    m->subsongs = subsongs;
    // Loader and adapter are kept beside the file name so that CmdPlaySubsong can reopen the same
    // file the same way.
    m->loader = loader;
    CopyStringBounded(m->adapter, sizeof m->adapter, options.adapter);
    AddMusic(L, m, id.value, id.absent);
    PrintProgressDone();
    return PushNewObjectId(L, m);
}

// A playing music is stopped as part of the close, which FreeMusicById refuses inside a handler
// with ERR_NOCALLBACK.
int CmdCloseMusic(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcErrorCode err = 0;
    if (!SoundObjectsAllowed(L, &err)) return err;
    return FreeMusicById(L, CheckObjectId(L, 1));
}

// Argument 2 is either a repeat count or a table with volume, times and channel, read by
// PlayMusicWithOptions. A paused music is refused there with ERR_MUSPAUSED: it has to be resumed
// or stopped first.
int CmdPlayMusic(vcState* L) {
    vcMusic* m = nullptr;
    if (int result; !BeginMusicCommand(L, 1, 2, &m, &result)) return result;
    return PlayMusicWithOptions(L, m, 2);
}

// Without an id the current music is meant. A paused one is no longer current, so it has to be
// named.
int CmdStopMusic(vcState* L) {
    vcMusic* m = nullptr;
    if (int result; !BeginOptionalMusicCommand(L, GetCurrentMusic(), &m, &result)) return result;
    return StopMusicObject(L, m, 0);
}

// The 1 keeps play count and position and makes this the paused music, which CmdResumeMusic takes
// by default.
int CmdPauseMusic(vcState* L) {
    vcMusic* m = nullptr;
    if (int result; !BeginOptionalMusicCommand(L, GetCurrentMusic(), &m, &result)) return result;
    return StopMusicObject(L, m, 1);
}

// Starting a music clears the library's paused music, so one that was paused before another
// started can be resumed only by its id.
int CmdResumeMusic(vcState* L) {
    vcMusic* m = nullptr;
    if (int result; !BeginOptionalMusicCommand(L, GetPausedMusic(), &m, &result)) return result;
    if (m->state != MUSICSTATE_PAUSED) return ERR_MUSNOTPAUSED;
    return StartMusicObject(L, m);
}

int CmdSeekMusic(vcState* L) {
    vcMusic* m = nullptr;
    if (int result; !BeginMusicCommand(L, 2, 2, &m, &result)) return result;
    double ms = CheckNumber(L, 2);
    if (!m->seekable) return ERR_SEEKFORMAT;
    // Written as !(ms >= 0) so that NaN is refused too. For a module GetMusicInfo answers -1,
    // which refuses every position, so the cast below sees only streams. With a duration of 60000,
    // 59999 is accepted and 60000 is not.
    if (!(ms >= 0) || ms >= double(GetMusicInfo(MUSICINFO_DURATION, m->kind, m->source))) return ERR_SEEKRANGE;
    auto* stream = static_cast<vcSoundStream*>(m->source);
    if (m->state != MUSICSTATE_PLAYING) {
        SeekMusicStream(m->kind, stream, static_cast<uint32_t>(ms));
        return 0;
    }
    // A pause and not a full stop, since MarkStopped would reset the play count and the requested
    // channel. In a handler this fails with ERR_NOCALLBACK before the position has moved.
    if (vcErrorCode err = StopMusicObject(L, m, 1)) return err;
    SeekMusicStream(m->kind, stream, static_cast<uint32_t>(ms));
    return StartMusicObject(L, m);
}

int CmdSetMusicVolume(vcState* L) {
    vcMusic* m = nullptr;
    if (int result; !BeginMusicCommand(L, 2, 2, &m, &result)) return result;
    double v = CheckPercentArg(L, 2, kFullVolume, 1, nullptr);
    // Same limits as ClampVolume: NaN and negatives become 0, 80 becomes 64, 32.7 becomes 32. The
    // value is stored for later starts and also sent to a channel that plays now.
    m->volume = !(v > 0) ? 0 : v >= kFullVolume ? kFullVolume : static_cast<uint32_t>(v);
    SetMusicChannelVolume(m->kind, m->source, int32_t(m->volume), -1);
    return 0;
}

int CmdIsMusic(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    char name[1024];
    CopyStringBounded(name, sizeof name, CheckFileNameArg(L, 1, 0, nullptr));
    vcLoaderOptions options;
    ReadLoaderOptions(L, 2, &options);
    char format[256];
    int found = GetSoundFileFormat(name, options.Loader(), options.Adapter(), format, sizeof format);
    PushNumber(L, found);
    PushString(L, format);
    return 2;
}

int CmdIsMusicPlaying(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcMusic* m = nullptr;
    if (vcErrorCode err = FindMusicById(CheckObjectId(L, 1), &m)) return err;
    // A paused music gives 0. One whose channel has played out still gives 1 until it is reaped
    // and marked stopped.
    PushNumber(L, m->state == MUSICSTATE_PLAYING ? 1 : 0);
    return 1;
}

int CmdCreateMusic(vcState* L) {
    CheckArgCount(L, 3, 3, 0, 0);
    const vcIntArg id = CheckNewObjectNumber(L, 1);
    double rate = CheckNumber(L, 2);
    int32_t format = EngineFormatOf(CheckNumber(L, 3));
    vcErrorCode err = 0;
    if (!SoundObjectsAllowed(L, &err)) return err;
    // The FillMusicBuffer handler is called below, so this can't run within a handler. It is also
    // why AddMusic may replace an old music here without CheckMusicReplaceable, which refuses
    // nothing outside handlers.
    if (InScriptHandler()) return ERR_NOCALLBACK;
    if (!IsHandlerSet(GetHandlerRegistry()->globalHandlers[GLOBAL_FILLMUSICBUFFER])) return ERR_NOFMBHANDLER;
    if (format < 0) return ERR_WRONGUSAGE;
    // Has to pass before the cast to uint32_t, which is undefined for a negative or oversized
    // double.
    if ((err = CheckScriptRate(rate))) return err;
    const auto hz = static_cast<uint32_t>(rate);
    uint32_t kind = 0;
    vcSoundStream* stream = nullptr;
    if ((err = CreateCustomStream(L, hz, uint32_t(format), &kind, &stream))) return err;
    auto* m = static_cast<vcMusic*>(AllocHostMem(sizeof(vcMusic), 1));
    if (!m) {
        CloseSoundStream(stream);
        return ERR_MEM;
    }
    m->source = stream;
    m->kind = kind;
    // Marks the music as fed by the script: GetMusicBufferSpace asks only such musics for more,
    // and only they keep the shared interval running.
    m->custom = 1;
    m->subsongs = 1;
    AddMusic(L, m, id.value, id.absent);
    // Two seconds are queued before anything plays. The handler may close
    // the music; the record stays until the id is pushed.
    vcMusicHold hold(L, m);
    // At 44100 Hz this asks for 88200 frames.
    if ((err = CallFillMusicBufferHandler(L, nullptr, GetObjectHeaderId(m), int32_t(2 * hz), 0, 1))) {
        // A create that fails leaves no music.
        if (!hold.Closed()) FreeMusicById(L, GetObjectHeaderId(m));
        return err;
    }
    return PushNewObjectId(L, m);
}

int CmdFillMusicBuffer(vcState* L) {
    CheckArgCount(L, 3, 4, 0, 0);
    vcObjectId id = CheckObjectId(L, 1);
    const char* type = CheckLString(L, 2, nullptr);
    double frames = CheckNumber(L, 3);
    if (!GetEventMessageState()->inFillMusicBuffer) return ERR_NOMUSICCB;
    vcMusic* m = nullptr;
    if (vcErrorCode err = FindMusicById(id, &m)) return err;
    // !(frames >= 0) also refuses NaN, and the upper limit keeps the cast below defined. A
    // fraction is dropped.
    if (!m->custom || !(frames >= 0) || frames > UINT32_MAX) return ERR_WRONGUSAGE;
    auto* s = static_cast<vcSoundStream*>(m->source);
    // An "end" block carries no frames, whatever count was given. Once it is queued,
    // GetMusicBufferSpace passes over this stream.
    bool ending = strcasecmp(type, "end") == 0;
    uint32_t count = ending ? 0 : static_cast<uint32_t>(frames);
    using Filler = vcErrorCode (*)(vcState*, const vcSoundStream*, vcStreamBuffer*);
    // Stays null for "mute" and "end", which take no data from the script. An unknown type is
    // refused before a block is allocated.
    Filler fill = nullptr;
    if (strcasecmp(type, "pcm") == 0) fill = FillFromPcm;
    else if (strcasecmp(type, "sample") == 0) fill = FillFromSample;
    else if (!ending && strcasecmp(type, "mute") != 0) return ERR_WRONGUSAGE;
    vcStreamBuffer* block = NewStreamBuffer(s, count, ending);
    if (!block) return ERR_MEM;
    if (!ending && !fill) std::memset(block->data, SilenceByteOf(s), block->byteSize);
    if (fill) {
        // The block belongs to this function until QueueStreamBuffer takes it, so a failed fill
        // frees it and leaves framesFed alone.
        if (vcErrorCode err = fill(L, s, block)) {
            FreeHostMem(block);
            return err;
        }
    }
    // GetMusicBufferSpace reports this total, so it grows by just what is queued. A full stop sets
    // it back to 0.
    s->feed->framesFed += count;
    QueueStreamBuffer(s, block);
    return 0;
}

int CmdFlushMusicBuffer(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcMusic* m = nullptr;
    if (vcErrorCode err = FindMusicById(CheckObjectId(L, 1), &m)) return err;
    if (!m->custom || m->state != MUSICSTATE_PLAYING) return ERR_WRONGUSAGE;
    // A full stop and not a pause: it zeroes framesFed and sets the feed's restart flag, so
    // feeding begins again from frame 0.
    if (vcErrorCode err = StopMusicObject(L, m, 0)) return err;
    // One past the last argument, so PlayMusicWithOptions finds no options there and plays once at
    // the volume already set.
    return PlayMusicWithOptions(L, m, GetStackTop(L) + 1);
}

// Argument 1 means two things: for a module a song position counted from 0, for a stream a subsong
// counted from 1.
int CmdPlaySubsong(vcState* L) {
    CheckArgCount(L, 1, 3, 0, 0);
    double n = CheckNumber(L, 1);
    vcMusic* m = nullptr;
    if (vcErrorCode err = MusicOrDefault(L, 2, GetCurrentMusic(), &m)) return err;
    if (m->kind == MUSICKIND_MODULE) {
        // Negative, NaN and oversized numbers become position 0 instead of an error.
        int32_t position = n >= 0 && n <= INT32_MAX ? static_cast<int32_t>(n) : 0;
        AccessModulePosition(static_cast<vcModulePlayer*>(m->source), 0, position);
        return m->state == MUSICSTATE_PLAYING ? 0 : PlayMusicWithOptions(L, m, 3);
    }
    // The range is checked before the fraction is dropped: with 3 subsongs, 2.5 plays subsong 2
    // and 3.5 is refused.
    if (!(n >= 1) || n > m->subsongs) return ERR_WRONGUSAGE;
    uint32_t subsong = static_cast<uint32_t>(n);
    // The source under a playing or paused channel is never closed: stop first.
    if (m->state != MUSICSTATE_STOPPED || subsong == m->currentSubsong)
        if (vcErrorCode err = StopMusicObject(L, m, 0)) return err;
    if (subsong != m->currentSubsong) {
        uint32_t kind = 0, seekable = 0, subsongs = 1;
        void* source = nullptr;
        intptr_t loader = 0;
        // Opens into locals, and the old source is closed only after this has worked, so a failure
        // leaves the music on its old subsong. The stream counts from 0: subsong 3 is passed as 2.
        if (vcErrorCode err = OpenMusicStream(m->fileName, GetLoaderName(m->loader), m->adapter[0] ? m->adapter : nullptr,
                                              subsong - 1, &kind, &source, &seekable, &subsongs, &loader))
            return err;
        CloseMusicSource(m->kind, m->source);
        m->source = source;
        m->kind = kind;
        m->seekable = seekable;
        m->subsongs = subsongs;
        m->playCount = 1;
        m->pausedPosition = 0;
        m->currentSubsong = subsong;
    }
    return m->state == MUSICSTATE_PLAYING ? 0 : PlayMusicWithOptions(L, m, 3);
}

int CmdGetSongPosition(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    PushNumber(L, ModulePosition(2));
    return 1;
}

int CmdGetPatternPosition(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    PushNumber(L, ModulePosition(1));
    return 1;
}

int CmdWaitSongPosition(vcState* L) { return WaitModulePosition(L, 2); }

// Rows start over with each pattern, so a wait for row 32 made at row 40 returns at once and not
// in the next pattern.
int CmdWaitPatternPosition(vcState* L) { return WaitModulePosition(L, 1); }
