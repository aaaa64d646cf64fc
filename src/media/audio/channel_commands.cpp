// Playing samples and the channel and device commands.
#include <vector>

#include "core/host/poll_wait.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/value.h"
#include "display/events/event_pump.h"
#include "media/audio/audio_engine.h"
#include "media/audio/audio_sample.h"
#include "media/audio/music.h"
#include "media/audio/playback_rate.h"
#include "media/audio/sample_commands.h"
#include "media/audio/sound_library.h"
#include "media/video/video_list.h"

namespace {

// The most samples that one CmdPlaySample call may start.
constexpr int kMostSamples = 4;
constexpr uint32_t kFullVolume = 64;

// A 1-based channel argument as the engine's index; -1 out of range.
int32_t ChannelIndexArg(vcState* L, int index) {
    double channel = CheckNumber(L, index);
    // The range is tested before the cast, and NaN fails the test too. Fractions are cut off: 2.7
    // is channel 2, index 1, while 0.5 gives -1.
    return channel >= 1 && channel <= INT32_MAX ? static_cast<int32_t>(channel) - 1 : -1;
}

// Written as !(v > 0) so that NaN becomes 0 as well and never reaches the cast. Fractions are cut
// off: 31.9 gives 31.
uint32_t ClampVolume(double v) { return !(v > 0) ? 0 : v >= kFullVolume ? kFullVolume : static_cast<uint32_t>(v); }

// A volume argument: 0..64 or "N%" of 64.
uint32_t VolumeArg(vcState* L, int index) { return ClampVolume(CheckPercentArg(L, index, kFullVolume, 1, nullptr)); }

// What one sample of a play call asks for. In volume, pitch and panning -1 means not given, and
// StartOne then takes the sample's own value. A playTime of -1 means that `times` decides how many
// passes play.
struct vcPlayRequest {
    vcObjectId id;
    uint32_t times = 1;
    int32_t playTime = -1;
    int32_t volume = -1, pitch = -1, panning = -1, channel = 0;
};

// The options may be missing or nil, a plain number of passes, or a table. In the first case the
// defaults stand: one pass with the sample's own settings.
vcErrorCode ReadPlayOptions(vcState* L, int index, vcPlayRequest* r) {
    if (GetStackTop(L) < index || GetValueType(L, index) == VMT_NIL) return 0;
    if (GetValueType(L, index) != VMT_TABLE) {
        double times = CheckNumber(L, index);
        // Negative numbers and NaN become 0 and large ones are capped, because casting a double
        // out of range is undefined.
        r->times = !(times > 0) ? 0 : times > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(times);
        return 0;
    }
    int present = 0;
    int32_t time = 0;
    GetTableFieldInt(L, index, "time", &time, &present);
    if (present) {
        if (time < 1) return ERR_WRONGUSAGE;
        r->playTime = time;
    }
    double number = 0;
    present = 0;
    if (GetTableFieldNumber(L, index, "volume", &number, &present)) r->volume = int32_t(ClampVolume(number));
    if (GetTableFieldNumber(L, index, "panning", &number, &present)) r->panning = int32_t(PanningOf(number));
    if (GetTableFieldNumber(L, index, "times", &number, &present)) {
        r->times = !(number > 0) ? 0 : number > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(number);
        // `times` wins over `time` when the table has both, because a play time of 0 or more would
        // decide the number of passes.
        r->playTime = -1;
    }
    if (GetTableFieldNumber(L, index, "pitch", &number, &present))
        r->pitch = !(number > 0) ? 0 : number > INT32_MAX ? INT32_MAX : static_cast<int32_t>(number);
    GetTableFieldInt(L, index, "channel", &r->channel, nullptr);
    return 0;
}

vcErrorCode StartOne(vcState* L, const vcPlayRequest& r, int32_t* claimed) {
    vcSample* sample = nullptr;
    if (vcErrorCode err = FindSampleById(r.id, &sample)) return err;
    // The test is >= 0, so an explicit 0 counts as given and does not fall back to the sample's
    // value.
    uint32_t pitch = r.pitch >= 0 ? uint32_t(r.pitch) : sample->pitch;
    uint32_t volume = r.volume >= 0 ? uint32_t(r.volume) : sample->volume;
    int32_t panning = r.panning >= 0 ? r.panning : int32_t(sample->panning);
    if (vcErrorCode err = CheckPlaybackRate(pitch)) return err;
    return StartSampleChannel(L, sample->audio, r.id, pitch, volume, panning, r.playTime, r.times, ChannelOptionIndex(r.channel),
                              claimed);
}

}  // namespace

// Arguments come in pairs of sample id and options. All samples are set up on reserved channels
// first and released together at the end, so one that fails keeps the others from being released.
int CmdPlaySample(vcState* L) {
    CheckArgCount(L, 1, -1, 0, 0);
    vcErrorCode err = 0;
    // SoundReady can fail with err still 0; the command then does nothing and reports success.
    if (!SoundReady(L, &err)) return err;
    int top = GetStackTop(L);
    // Rounding up lets the last sample go without options: three arguments make two samples.
    int count = (top + 1) / 2;
    if (count > kMostSamples) return ERR_WRONGUSAGE;
    std::vector<int32_t> claimed;
    for (int i = 0; i < count && !err; ++i) {
        vcPlayRequest r;
        r.id = CheckObjectId(L, 2 * i + 1);
        err = ReadPlayOptions(L, 2 * i + 2, &r);
        int32_t index = -1;
        if (!err) err = StartOne(L, r, &index);
        if (!err) claimed.push_back(index);
    }
    if (err) {
        // What this call set up must not stay reserved and silent.
        for (int32_t index : claimed) FreeSampleChannel(index);
        return PlaybackStartResult(err);
    }
    ReleaseStartedChannels();
    return 0;
}

int CmdStopSample(vcState* L) {
    vcSample* sample = nullptr;
    if (int result; !BeginSampleCommand(L, 1, 1, &sample, &result)) return result;
    StopSampleChannels(sample->audio, -1);
    return 0;
}

// Looks at audioOpen instead of calling SoundReady, so asking does not open the device. The sample
// argument is looked up first, so a bad one is an error even without a device.
int CmdIsSamplePlaying(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcSoundLibState* lib = GetSoundLibState();
    vcSample* sample = nullptr;
    if (vcErrorCode err = GetSampleArg(L, 1, &sample)) return err;
    PushNumber(L, lib->audioOpen ? IsAudioSamplePlaying(sample->audio) : 0);
    return 1;
}

// Polls until no channel plays the sample. Finished channels are reaped before each check, because
// an ended channel stays claimed until then.
int CmdWaitSampleEnd(vcState* L) {
    vcSample* sample = nullptr;
    if (int result; !BeginSampleCommand(L, 1, 1, &sample, &result)) return result;
    vcAudioSample* audio = sample->audio;
    for (;;) {
        ReapFinishedChannels();
        if (!IsAudioSamplePlaying(audio)) return 0;
        vcErrorCode result = 0;
        // A stop without an error of its own is a termination signal.
        if (PumpEvents(L, 2, nullptr, &result)) return result;
        // A handler run by the pump may have freed the sample.
        if (FindSampleById(CheckObjectId(L, 1), &sample) || sample->audio != audio) return 0;
        SleepStoppably(10);
    }
}

int CmdSetVolume(vcState* L) {
    vcSample* sample = nullptr;
    if (int result; !BeginSampleCommand(L, 2, 2, &sample, &result)) return result;
    // Kept in the sample for later starts and then passed on to the channels that already play it.
    sample->volume = VolumeArg(L, 2);
    SetSampleChannelAttributes(sample->audio, -1, int32_t(sample->volume), -1, -1);
    return 0;
}

int CmdSetPitch(vcState* L) {
    vcSample* sample = nullptr;
    if (int result; !BeginSampleCommand(L, 2, 2, &sample, &result)) return result;
    double pitch = CheckNumber(L, 2);
    // The rate is checked as a double, before the cast could cut it off or go out of range.
    if (vcErrorCode err = CheckScriptRate(pitch)) return err;
    sample->pitch = static_cast<uint32_t>(pitch);
    // Passes the stored volume and panning along with the pitch, so a channel started with options
    // of its own is handed the sample's values for these too.
    SetSampleChannelAttributes(sample->audio, int32_t(sample->pitch), int32_t(sample->volume),
                               int32_t(sample->panning), -1);
    return 0;
}

int CmdSetPanning(vcState* L) {
    vcSample* sample = nullptr;
    if (int result; !BeginSampleCommand(L, 2, 2, &sample, &result)) return result;
    sample->panning = PanningOf(CheckNumber(L, 2));
    SetSampleChannelAttributes(sample->audio, int32_t(sample->pitch), int32_t(sample->volume),
                               int32_t(sample->panning), -1);
    return 0;
}

// Tries to open the device in order to answer. The error code is dropped, so a failed open gives 0
// and not a script error; CmdOpenAudio does the same and returns the code.
int CmdIsSound(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    bool ready = false;
    OpenAudioOnDemand(L, true, &ready);
    PushNumber(L, ready ? 1 : 0);
    return 1;
}

int CmdOpenAudio(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    bool ready = false;
    return OpenAudioOnDemand(L, true, &ready);
}

// The order matters: channel records point at the samples' data, so videos and channels must stop
// before the samples are freed. The script's samples do not outlive this command, and closing
// twice does nothing.
int CmdCloseAudio(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    vcSoundLibState* lib = GetSoundLibState();
    if (lib->noSound || !lib->audioOpen) return 0;
    StopVideosOnDisplay(L, nullptr);
    StopAllChannels(L);
    FreeAllSamples(L);
    lib->audioOpen = 0;
    return 0;
}

int CmdForceSound(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    GetSoundLibState()->forceSound = CheckNumber(L, 1) != 0;
    return 0;
}

int CmdGetChannels(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    PushNumber(L, GetSoundLibState()->noSound ? 0 : GetAudioEngineState()->channelCount);
    return 1;
}

// Pushes the 1-based number of the first free channel, or 0 if there is none or sound is off. With
// indexes 0 and 1 busy and 2 free it pushes 3. Nothing is reserved, so a later start may find the
// channel taken.
int CmdHaveFreeChannel(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    vcErrorCode err = 0;
    int32_t free = 0;
    if (SoundReady(L, &err)) {
        ReapFinishedChannels();
        vcAudioEngineState* e = GetAudioEngineState();
        for (int32_t i = 0; e->channelTable && i < e->channelCount && !free; ++i)
            if (e->channelTable[i].state.load(std::memory_order_acquire) == CHANNEL_FREE) free = i + 1;
    } else if (err) {
        return err;
    }
    PushNumber(L, free);
    return 1;
}

// Returns one value, 0, for an idle channel, or three for a busy one: 1, the owner's type and its
// id. Callers must allow for both.
int CmdIsChannelPlaying(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcSoundLibState* lib = GetSoundLibState();
    int32_t index = ChannelIndexArg(L, 1);
    // Without a device (none opened, or sound switched off) nothing plays.
    if (lib->noSound || !lib->audioOpen) {
        PushNumber(L, 0);
        return 1;
    }
    // Without this, a channel that has ended but is not yet freed would still be reported as
    // playing.
    ReapFinishedChannels();
    int32_t type = 0;
    vcObjectId owner{};
    if (vcErrorCode err = GetChannelOwner(index, &type, &owner, nullptr)) return err;
    bool busy = type == OBJTYPE_SAMPLE || type == OBJTYPE_MUSIC || type == OBJTYPE_VIDEO;
    PushNumber(L, busy ? 1 : 0);
    if (!busy) return 1;
    PushNumber(L, type);
    PushObjectId(L, owner);
    return 3;
}

// Passes the engine's 0-based index on and returns the engine's own result to the script.
int CmdStopChannel(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcErrorCode err = 0;
    if (!SoundReady(L, &err)) return err;
    return StopAudioChannel(L, ChannelIndexArg(L, 1));
}

int CmdSetChannelVolume(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    vcErrorCode err = 0;
    if (!SoundReady(L, &err)) return err;
    int32_t index = ChannelIndexArg(L, 1);
    uint32_t volume = VolumeArg(L, 2);
    int32_t type = 0;
    vcObjectId owner{};
    vcMutex* lock = nullptr;
    // May hand back a lock that is already held. It has to stay held until the attributes are
    // applied, so a new return between here and the unlock must release it.
    if ((err = GetChannelOwner(index, &type, &owner, &lock))) return err;
    // The owner keeps the volume for its next start. Videos keep theirs in
    // their own library.
    vcSample* sample = nullptr;
    vcMusic* music = nullptr;
    // The lookups return 0 on success, hence the negation. An owner that is no longer found is
    // passed over, and the channel still gets the volume.
    if (type == OBJTYPE_SAMPLE && !FindSampleById(owner, &sample)) sample->volume = volume;
    if (type == OBJTYPE_MUSIC && !FindMusicById(owner, &music)) music->volume = volume;
    ApplyChannelAttributes(index, -1, int32_t(volume), -1);
    if (lock) UnlockMutex(lock);
    return 0;
}

// Accepts the call without checking its arguments, changes nothing and returns no values.
int CmdSetMasterVolume(vcState*) { return 0; }
