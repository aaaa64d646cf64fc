// The sound library's records and switches: the sample list, opening the
// device on demand, the runtime-attribute handlers and the shutdown steps.
#include "media/audio/sound_library.h"

#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_data.h"
#include "core/runtime/run_state.h"
#include "core/runtime/runtime_attrs.h"
#include "core/runtime/system_events.h"
#include "media/audio/audio_engine.h"
#include "media/audio/audio_sample.h"
#include "media/audio/music.h"
#include "media/audio/sample_commands.h"
#include "media/audio/sound_stream.h"
#include "media/video/video_list.h"

namespace {

// One state for the process, zeroed at the start. It is later reset by assignment, so the list
// addresses handed to RegisterObjectList stay the same.
vcSoundLibState& Lib() {
    static vcSoundLibState state = {};
    return state;
}

enum : uint32_t {
    RTATTR_NOSOUND = 2,
    RTATTR_SOUNDSETTING = 3,
    RTATTR_HANDLESSAMPLELOOP = 12,
    RTATTR_HANDLESSAMPLEEND = 13,
    RTATTR_HANDLESMUSICEND = 18,
    RTATTR_HANDLESVIDEOEND = 23,
    RTATTR_FORCESOUND = 33,
};

// The sample must already be out of the list. The record goes last because the audio and data list
// pointers are read from it.
void FreeSampleRecord(vcState* L, vcSample* sample) {
    FreeAudioSample(sample->audio);
    FreeObjectDataEntries(L, sample->dataList);
    FreeHostMem(sample);
}

// The row of nulls ends the table. The Module names are aliases: their rows point at the Music
// handlers, so a change to one of these handlers reaches both names.
const vcCommandRow kSoundCommands[] = {
    {"LoadSample", CmdLoadSample, "id, file[, options]", "automatic id when id is Nil", "1045, 1357", "loader, adapter"},
    {"CreateSample", CmdCreateSample, "id, table, rate[, format = #MONO8[, frames = 0]]", "automatic id when id is Nil", "1439, 1479", nullptr},
    {"SaveSample", CmdSaveSample, "id, file[, format = #SMPFMT_WAVE]", "", "1052, 1178", nullptr},
    {"CopySample", CmdCopySample, "source id, destination id or Nil", "automatic id when id is Nil", "1178", nullptr},
    {"InsertSample", CmdInsertSample, "destination id, source id, position, frames = 0, options table", "", "1178", nullptr},
    {"MixSample", CmdMixSample, "id, frames, rate, format, then pairs of (sample id, options table)", "automatic id when id is Nil", "1178, 1439, 1479", nullptr},
    {"GetSampleData", CmdGetSampleData, "id", "table, frames", "1178", nullptr},
    {"FreeSample", CmdFreeSample, "id", "", "1178", nullptr},
    {"PlaySample", CmdPlaySample, "id[, times or options][, id, times or options ...] (up to four samples)", "", "1178, 1267, 1439, 1479", "time, times, volume, pitch, panning, channel"},
    {"StopSample", CmdStopSample, "id", "", "1178", nullptr},
    {"IsSamplePlaying", CmdIsSamplePlaying, "id", "True or False", "1178", nullptr},
    {"WaitSampleEnd", CmdWaitSampleEnd, "id", "", "1178", nullptr},
    {"SetVolume", CmdSetVolume, "id, volume (number 0..64 or \"N%\" of 64)", "", "1178", nullptr},
    {"SetPitch", CmdSetPitch, "id, pitch in Hz", "", "1178, 1439, 1479", nullptr},
    {"SetPanning", CmdSetPanning, "id, panning", "", "1178", nullptr},
    {"IsSample", CmdIsSample, "file[, options]", "True or False", "", "loader, adapter"},
    {"IsSound", CmdIsSound, "", "True or False", "", nullptr},
    {"OpenAudio", CmdOpenAudio, "", "", "", nullptr},
    {"CloseAudio", CmdCloseAudio, "", "", "", nullptr},
    {"ForceSound", CmdForceSound, "flag", "", "", nullptr},
    {"GetChannels", CmdGetChannels, "", "number", "", nullptr},
    {"HaveFreeChannel", CmdHaveFreeChannel, "", "number", "", nullptr},
    {"IsChannelPlaying", CmdIsChannelPlaying, "channel", "True while it plays[, owner type, owner id]", "", nullptr},
    {"StopChannel", CmdStopChannel, "channel", "", "", nullptr},
    {"SetChannelVolume", CmdSetChannelVolume, "channel, volume (0..64 or \"N%\")", "", "", nullptr},
    {"SetMasterVolume", CmdSetMasterVolume, "any", "", "", nullptr},
    {"OpenMusic", CmdOpenMusic, "id, file[, options]", "automatic id when id is Nil", "1045, 1357, 1439, 1479", "loader, adapter"},
    {"CloseMusic", CmdCloseMusic, "id", "", "1231", nullptr},
    {"PlayMusic", CmdPlayMusic, "id[, times or options]", "", "1231, 1267", "volume, times, channel"},
    {"StopMusic", CmdStopMusic, "[id]", "", "", nullptr},
    {"PauseMusic", CmdPauseMusic, "[id]", "", "", nullptr},
    {"ResumeMusic", CmdResumeMusic, "[id]", "", "1231, 1264", nullptr},
    {"SeekMusic", CmdSeekMusic, "id, position in ms", "", "1231", nullptr},
    {"SetMusicVolume", CmdSetMusicVolume, "id, volume (0..64 or \"N%\")", "", "1231", nullptr},
    {"IsMusic", CmdIsMusic, "file[, options]", "True or False, the format name", "", "loader, adapter"},
    {"IsMusicPlaying", CmdIsMusicPlaying, "id", "True or False", "1231", nullptr},
    {"CreateMusic", CmdCreateMusic, "id, rate, format", "automatic id when id is Nil", "1178, 1439, 1479", nullptr},
    {"FillMusicBuffer", CmdFillMusicBuffer, "id, type, frames, data table", "", "1231, 1484", nullptr},
    {"FlushMusicBuffer", CmdFlushMusicBuffer, "id", "", "1231", nullptr},
    {"PlaySubsong", CmdPlaySubsong, "subsong[, id[, options]]", "", "1231", "volume, times, channel"},
    {"GetSongPosition", CmdGetSongPosition, "", "the module's song position, -1 when none plays", "", nullptr},
    {"GetPatternPosition", CmdGetPatternPosition, "", "the module's row, -1 when none plays", "", nullptr},
    {"WaitSongPosition", CmdWaitSongPosition, "position", "", "", nullptr},
    {"WaitPatternPosition", CmdWaitPatternPosition, "row", "", "", nullptr},
    {"LoadModule", CmdOpenMusic, "id, file[, options]", "automatic id when id is Nil (the same as OpenMusic)", "1045, 1357, 1439, 1479", "loader, adapter"},
    {"FreeModule", CmdCloseMusic, "id", "", "1231", nullptr},
    {"PlayModule", CmdPlayMusic, "id[, times or options]", "(the same as PlayMusic)", "1231, 1267", "volume, times, channel"},
    {"StopModule", CmdStopMusic, "[id]", "", "", nullptr},
    {"PauseModule", CmdPauseMusic, "[id]", "", "", nullptr},
    {"ResumeModule", CmdResumeMusic, "[id]", "", "1231, 1264", nullptr},
    {"IsModule", CmdIsMusic, "file[, options]", "True or False, the format name", "", "loader, adapter"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The format names carry the script codes, not the engine's; CmdMixSample maps such a number
// through EngineFormatOf and refuses a negative result.
const vcConstantEntry kSoundConstants[] = {
    {"MONO8", nullptr, SCRIPTFMT_MONO8},
    {"MONO16", nullptr, SCRIPTFMT_MONO16},
    {"STEREO8", nullptr, SCRIPTFMT_STEREO8},
    {"STEREO16", nullptr, SCRIPTFMT_STEREO16},
    {"SAMPLE", nullptr, OBJTYPE_SAMPLE},
    {"MUSIC", nullptr, OBJTYPE_MUSIC},
    {"SMPFMT_WAVE", nullptr, 0},
    {nullptr, nullptr, 0},
};

}  // namespace

vcSoundLibState* GetSoundLibState() { return &Lib(); }

vcErrorCode OpenSoundLibrary(vcState* L) {
    if (vcErrorCode err = OpenCommandTable(L, "sound", kSoundCommands)) return err;
    RegisterConstants(L, kSoundConstants, 0);
    if (vcErrorCode err = RegisterObjectList(&Lib().sampleList)) return err;
    if (vcErrorCode err = RegisterObjectList(&Lib().musicList)) return err;
    if (vcErrorCode err = AddTagSetHandler(SetSoundRuntimeAttr)) return err;
    if (vcErrorCode err = AddTagGetHandler(GetSoundRuntimeAttr)) return err;
    // The engine reaches the music code through these two pointers; they are set before
    // InitAudioGlobals, the last step.
    vcAudioHooks& hooks = GetAudioEngineState()->hooks;
    hooks.stopMusic = StopMusicForEngine;
    hooks.finishStream = FinishMusicStream;
    return InitAudioGlobals();
}

// Decides from the flags whether sound can be used, and tries the device only when they leave that
// open. A caller must look at ready as well as the result: 0 with ready false means the command
// does nothing. If the first opening fails without forceSound, the call gives 0 and false; the
// next call without retry gives the same without touching the device.
vcErrorCode OpenAudioOnDemand(vcState* L, bool retry, bool* ready) {
    vcSoundLibState& s = Lib();
    *ready = false;
    // Tested first, so noSound wins even when forceSound is set.
    if (s.noSound) return 0;
    // Both flags count: PlaybackStartResult can set audioFailed while audioOpen is still 1, and
    // the device is then treated as failed.
    if (s.audioOpen && !s.audioFailed) {
        *ready = true;
        return 0;
    }
    // A known failure is tried again on request or, with forceSound, at every call, so that the
    // caller gets a current error.
    if (s.audioFailed && !retry && !s.forceSound) return 0;
    vcRunState* run = GetRunState();
    vcErrorCode err = OpenAudioEngine(L, run->startup);
    if (!err) {
        s.audioOpen = 1;
        s.audioFailed = 0;
        *ready = true;
        return 0;
    }
    s.audioFailed = 1;
    return s.forceSound ? err : 0;
}

// Passes other results through untouched, success included. ERR_OPENAUDIO becomes 0 unless sound
// is forced, and the flag it leaves makes OpenAudioOnDemand hold back later commands.
vcErrorCode PlaybackStartResult(vcErrorCode err) {
    if (err != ERR_OPENAUDIO) return err;
    Lib().audioFailed = 1;
    return Lib().forceSound ? err : 0;
}

// On a miss *out is null and ObjectNotFound picks the error, so callers test the result before
// using the pointer.
vcErrorCode FindSampleById(vcObjectId id, vcSample** out) {
    *out = static_cast<vcSample*>(FindObjectInList(&Lib().sampleList, id));
    return *out ? 0 : ObjectNotFound(id, ERR_FINDSAMPLE);
}

// The order matters: the sample is unlinked first, so no lookup in the list finds it any more;
// then its channels stop, since they play from its audio data; then waiting end and loop events
// are dropped, so none reaches a later sample with the same number; the memory goes last.
vcErrorCode FreeSampleById(vcState* L, vcObjectId id) {
    vcSample* sample;
    if (vcErrorCode err = FindSampleById(id, &sample)) return err;
    UnlinkObjectFromList(&Lib().sampleList, sample);
    StopSampleChannels(sample->audio, -1);
    // Its channels are stopped: nothing posts for it any more.
    DropSystemEvents(SystemEventBit(SYSEVENT_SAMPLEEND) | SystemEventBit(SYSEVENT_SAMPLELOOP), id);
    FreeSampleRecord(L, sample);
    return 0;
}

// Takes records off the front until the list is empty. Channels must have been stopped before, as
// ShutdownAudio does, because the audio data go away here.
void FreeAllSamples(vcState* L) {
    while (vcObjectHeader* h = TakeFirstObject(&Lib().sampleList)) {
        FreeSampleRecord(L, static_cast<vcSample*>(h));
    }
}

// Takes over the audio sample in both outcomes: held by the new record on success, freed when the
// record cannot be allocated. Callers must not free it after a failure.
vcErrorCode AddSample(vcState* L, int32_t number, int automatic, vcAudioSample* audio, uint32_t pitch,
                      intptr_t loader, vcSample** out) {
    auto* sample = static_cast<vcSample*>(AllocHostMem(sizeof(vcSample), 1));
    if (!sample) {
        FreeAudioSample(audio);
        return ERR_MEM;
    }
    SetObjectHeaderId(sample, OBJTYPE_SAMPLE, number, automatic);
    sample->audio = audio;
    sample->volume = 64;
    sample->panning = 128;
    sample->pitch = pitch;
    sample->format = audio->format;
    sample->byteLength = audio->frames * audio->pcm.bytesPerFrame;
    sample->loader = loader;
    // The old sample of a number id goes only now: a failed creation keeps it.
    if (!automatic) FreeSampleById(L, {number, nullptr});
    AppendObjectToList(&Lib().sampleList, sample);
    *out = sample;
    return 0;
}

// The first half of the shutdown: videos and channels stop here, so that nothing plays from the
// data FreeAllSoundObjects releases afterwards.
int ShutdownAudio(vcState* L) {
    StopVideosOnDisplay(L, nullptr);
    StopAllChannels(L);
    return 0;
}

// Samples and musics go before the engine closes. The state is cleared last: zeroing it earlier
// would lose the list heads and with them the records still to be freed.
int FreeAllSoundObjects(vcState* L) {
    FreeAllSamples(L);
    FreeAllMusics(L);
    CloseAudioEngine();
    // A later run in the same process starts from the beginning.
    Lib() = vcSoundLibState{};
    return 0;
}

// The result tells whether the tag belongs to this library: 1 for taken, 0 for a tag it does not
// know.
int SetSoundRuntimeAttr(void*, uint32_t tag, uint32_t value) {
    switch (tag) {
    case RTATTR_NOSOUND: Lib().noSound = value; return 1;
    // The start-up record is reachable program-wide; the setting is taken
    // for the engine from there.
    case RTATTR_SOUNDSETTING: return 1;
    // The four handler tags differ only in the handler name they pass on; the value goes through
    // unchanged.
    case RTATTR_HANDLESSAMPLELOOP: SetSoundHandlerFlag("onsampleloop", value); return 1;
    case RTATTR_HANDLESSAMPLEEND: SetSoundHandlerFlag("onsampleend", value); return 1;
    case RTATTR_HANDLESMUSICEND: SetSoundHandlerFlag("onmusicend", value); return 1;
    case RTATTR_HANDLESVIDEOEND: SetSoundHandlerFlag("onvideoend", value); return 1;
    case RTATTR_FORCESOUND: Lib().forceSound = value; return 1;
    default: return 0;
    }
}
