// Sample commands: loading, making from script data, files and memory
// blocks, saving, copying, reading back and freeing.
#include "media/audio/sample_commands.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "core/applet/linked_files.h"
#include "core/errors/error_state.h"
#include "core/runtime/console.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_data.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/plugin_list.h"
#include "core/runtime/table_fields.h"
#include "core/streams/adapter_call.h"
#include "core/streams/named_replace.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/value.h"
#include "media/audio/audio_sample.h"
#include "media/audio/playback_rate.h"
#include "media/audio/raw_sample_sources.h"
#include "media/audio/sample_plugin_slots.h"
#include "media/audio/sound_library.h"
#include "media/audio/sound_stream.h"
#include "media/audio/wave_sound.h"

namespace {

int PushCreated(vcState* L, vcSample* sample) { return PushNewObjectId(L, sample); }

// "pcm" data: values from index 0 of the table at argument 2.
vcErrorCode ReadPcmValues(vcState* L, uint32_t format, int32_t frames, uint8_t** out, uint32_t* outFrames) {
    bool wide = format >= SAMPLEFMT_MONO16;
    uint32_t channels = GetSampleChannels(format);
    uint64_t count = uint64_t(frames) * channels;
    // Without a frame count, the values are counted up to the first nil. They must fill whole
    // frames: 8 values of stereo make 4 frames, 7 are refused, and so is an empty table.
    if (frames == 0) {
        while (true) {
            GetTableIndexRaw(L, 2, static_cast<int>(count));
            bool nil = GetValueType(L, -1) == VMT_NIL;
            SetStackTop(L, -2);
            if (nil) break;
            ++count;
        }
        if (count == 0 || count % channels) return ERR_WRONGUSAGE;
    }
    // Table indices are passed as int, so the number of values is limited too, not just the
    // frames: 2,000,000,000 stereo frames would need 4,000,000,000 values.
    if (count > INT32_MAX) return ERR_WRONGUSAGE;
    auto* data = static_cast<uint8_t*>(AllocHostMem(size_t(count) * (wide ? 2 : 1) + 1, 0));
    if (!data) return ERR_MEM;
    double lo = wide ? -32768 : -128, hi = wide ? 32767 : 127;
    for (uint64_t i = 0; i < count; ++i) {
        GetTableIndexRaw(L, 2, static_cast<int>(i));
        bool number = GetValueType(L, -1) == VMT_NUMBER;
        double v = number ? GetNumber(L, -1) : 0;
        // The value is popped before any return below, so neither the loop nor an error leaves it
        // on the stack.
        SetStackTop(L, -2);
        vcErrorCode err = 0;
        if (!number) {
            SetErrorArgIndex(2);
            err = ERR_NUMEXPECTED;
        } else if (!(v >= lo && v <= hi)) {
            // The range test is written as a negation so that NaN lands here as well and never
            // reaches the integer cast.
            err = ERR_SMPRANGE;
        }
        // The first bad value ends the whole read; *out is set only on success, so the caller has
        // nothing to free after an error.
        if (err) {
            FreeHostMem(data);
            return err;
        }
        int32_t value = static_cast<int32_t>(v);
        if (wide) {
            // 16-bit values are stored high byte first: 1000 (0x03E8) becomes 03 E8, and -2
            // becomes FF FE.
            data[2 * i] = uint8_t(uint16_t(value) >> 8);
            data[2 * i + 1] = uint8_t(value);
        } else {
            data[i] = uint8_t(value);
        }
    }
    *out = data;
    *outFrames = static_cast<uint32_t>(count / channels);
    return 0;
}

// "file" and "memory" data: signed, 16-bit big-endian unless swapped.
vcErrorCode ReadRawSource(vcState* L, bool file, uint32_t format, int32_t frames, uint8_t** out) {
    vcObjectId id{};
    int present = 0;
    GetTableFieldObjectId(L, 2, "id", &id, &present);
    // Unlike "pcm" data, a raw source has no nil to mark its end, so the frame count must be
    // given.
    if (!present || frames <= 0) return ERR_WRONGUSAGE;
    int32_t swap = 0, offset = 0;
    GetTableFieldInt(L, 2, "swap", &swap, nullptr);
    uint64_t bytes = uint64_t(frames) * GetSampleFrameSize(format);
    const uint8_t* from = nullptr;
    const vcRawSampleSources* sources = GetRawSampleSources();
    void* f = nullptr;
    if (file) {
        // A null reader means its library never filled it in, which is reported the same way as an
        // id that does not exist.
        if (!sources->findReadableFile) return ObjectNotFound(id, ERR_FINDFILE);
        if (vcErrorCode err = sources->findReadableFile(id, &f)) return err;
    } else {
        void* block = nullptr;
        if (!sources->findMemory) return ObjectNotFound(id, ERR_FINDMEMBLK);
        if (vcErrorCode err = sources->findMemory(id, &block)) return err;
        GetTableFieldInt(L, 2, "offset", &offset, nullptr);
        if (offset < 0) return ERR_MEMRANGE;
        if (vcErrorCode err = sources->memoryRange(block, offset, int64_t(bytes), ERR_MEMRANGE, &from)) return err;
    }
    // The buffer is allocated only once the source is found and, for memory, its range checked, so
    // the returns above have nothing to free.
    auto* data = static_cast<uint8_t*>(AllocHostMem(size_t(bytes), 0));
    if (!data) return ERR_MEM;
    if (file) {
        // A short read fails the whole command instead of padding, although the file's position
        // may have moved by then.
        if (sources->readFile(f, data, size_t(bytes)) != bytes) {
            FreeHostMem(data);
            return ERR_READ;
        }
    } else {
        std::memcpy(data, from, size_t(bytes));
    }
    // Swapping exchanges the bytes of each 16-bit value, so 34 12 becomes 12 34. For 8-bit data
    // the option has no effect.
    if (swap && format >= SAMPLEFMT_MONO16)
        for (uint64_t i = 0; i + 1 < bytes; i += 2) std::swap(data[i], data[i + 1]);
    *out = data;
    return 0;
}

// The sample saver of a plugin that lists the format; null when none does.
vcPluginInfo* FindSampleSaver(uint32_t format) {
    // Plugins are tried in list order and the first match wins; disabled ones and those without
    // the saver capability are passed over.
    for (vcPluginNode* n = GetPluginListState()->pluginList; n; n = n->next) {
        vcPluginInfo* info = n->handle ? n->handle->info : nullptr;
        if (!info || info->disabled || !(info->capabilities & PLUGINCAPS_SAVESAMPLE)) continue;
        auto* formats = static_cast<const vcSaverFormat*>(info->saveSampleFormats);
        // The format list has no count: it ends at the entry whose name, id and flags are all
        // zero.
        for (; formats && (formats->name || formats->formatId || formats->flags); ++formats)
            if (formats->formatId == format) return info;
    }
    return nullptr;
}

}  // namespace

vcRawSampleSources* GetRawSampleSources() {
    // Being static, this starts with every reader null, which ReadRawSource takes as "library
    // absent". All callers share the one instance.
    static vcRawSampleSources sources{};
    return &sources;
}

bool SoundReady(vcState* L, vcErrorCode* err) {
    bool ready = false;
    *err = OpenAudioOnDemand(L, false, &ready);
    // False with *err at 0 is possible: the device is not ready, yet that is no error.
    return ready;
}

bool SoundObjectsAllowed(vcState* L, vcErrorCode* err) {
    bool ready = false;
    *err = OpenAudioOnDemand(L, false, &ready);
    // Only the error decides here; the ready flag is ignored, which is what sets this apart from
    // SoundReady.
    return *err == 0;
}

bool BeginSampleCommand(vcState* L, int minimum, int maximum, vcSample** sample, int* result, bool objectOnly) {
    CheckArgCount(L, minimum, maximum, 0, 0);
    vcErrorCode err = 0;
    *result = 0;
    // The order matters: the sample is looked up only after the device check, so when the device
    // is not ready, a bad id goes unreported and the command just ends with *result.
    if (!(objectOnly ? SoundObjectsAllowed(L, &err) : SoundReady(L, &err))) *result = err;
    else if ((err = GetSampleArg(L, 1, sample))) *result = err;
    else return true;
    return false;
}

int GetSampleArg(vcState* L, int index, vcSample** out) { return FindSampleById(CheckObjectId(L, index), out); }

int32_t EngineFormatOf(double scriptFormat) {
    static const int32_t kMap[] = {SAMPLEFMT_MONO8, SAMPLEFMT_MONO16, SAMPLEFMT_STEREO8, SAMPLEFMT_STEREO16};
    // The range test also rejects NaN and keeps the table index valid; the floor test rejects
    // fractions. So 1 gives the engine's 4, 2 gives 3, and 1.5 gives -1.
    if (!(scriptFormat >= 0 && scriptFormat < 4) || scriptFormat != std::floor(scriptFormat)) return -1;
    return kMap[static_cast<int>(scriptFormat)];
}

uint32_t PanningOf(double value) {
    // The three special values are negative and must be tested before the clamp, which would turn
    // -80000 and -100000 into 0. Other negatives and NaN do end at 0, and 99.7 is cut to 99.
    if (value == -90000) return 0;
    if (value == -80000) return 255;
    if (value == -100000) return 128;
    if (!(value > 0)) return 0;
    return value >= 255 ? 255 : static_cast<uint32_t>(value);
}

void ReadLoaderOptions(vcState* L, int index, vcLoaderOptions* o) {
    // With nothing given, the fields stay empty and Loader() and Adapter() return null.
    if (GetStackTop(L) < index || GetValueType(L, index) == VMT_NIL) return;
    CheckTable(L, index);
    GetTableFieldString(L, index, "loader", o->loader, sizeof o->loader, nullptr);
    GetTableFieldString(L, index, "adapter", o->adapter, sizeof o->adapter, nullptr);
}

int CmdLoadSample(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    const vcIntArg id = CheckNewObjectNumber(L, 1);
    char name[1024];
    CopyStringBounded(name, sizeof name, CheckFileNameArg(L, 2, 0, nullptr));
    vcLoaderOptions options;
    ReadLoaderOptions(L, 3, &options);
    vcErrorCode err = 0;
    // The arguments are checked before the device is opened, so a wrong argument is reported even
    // where there is no sound.
    if (!SoundObjectsAllowed(L, &err)) return err;
    // This starts a progress message, so each way out below has to finish it with
    // PrintProgressFailed or PrintProgressDone.
    PrintFileMessage("Loading sample %s", name, 1);
    vcAudioSample* audio = nullptr;
    uint32_t bytes = 0, rate = 0, format = 0;
    intptr_t loader = 0;
    err = DecodeSoundFile(name, options.Loader(), options.Adapter(), &audio, &bytes, &rate, &format, &loader);
    if (err) {
        PrintProgressFailed();
        return err;
    }
    vcSample* sample = nullptr;
    // From this call on, audio is no longer the command's to free: neither here nor in
    // CmdCreateSample or CmdCopySample is it released when AddSample fails.
    if ((err = AddSample(L, id.value, id.absent, audio, rate, loader, &sample))) {
        PrintProgressFailed();
        return err;
    }
    PrintProgressDone();
    return PushCreated(L, sample);
}

int CmdCreateSample(vcState* L) {
    CheckArgCount(L, 3, 5, 0, 0);
    const vcIntArg id = CheckNewObjectNumber(L, 1);
    CheckTable(L, 2);
    double rate = CheckNumber(L, 3);
    int32_t format = EngineFormatOf(OptNumber(L, 4, SCRIPTFMT_MONO8));
    double frames = OptNumber(L, 5, 0);
    // The negated test catches NaN as well as negative counts.
    if (format < 0 || !(frames >= 0)) return ERR_WRONGUSAGE;
    // Once this passes, the rate lies within the playback limits, so the cast to hz further down
    // cannot overflow.
    if (vcErrorCode err = CheckScriptRate(rate)) return err;
    if (frames > INT32_MAX) return ERR_WRONGUSAGE;
    vcErrorCode err = 0;
    if (!SoundObjectsAllowed(L, &err)) return err;
    char source[16] = "pcm";
    GetTableFieldString(L, 2, "source", source, sizeof source, nullptr);
    uint8_t* data = nullptr;
    // Provisional: with "pcm" data, ReadPcmValues replaces it with the number of frames it really
    // read, which matters when the count was left at 0. Raw sources keep it.
    uint32_t count = static_cast<uint32_t>(frames);
    if (std::strcmp(source, "pcm") == 0)
        err = ReadPcmValues(L, uint32_t(format), static_cast<int32_t>(frames), &data, &count);
    else if (std::strcmp(source, "file") == 0 || std::strcmp(source, "memory") == 0)
        err = ReadRawSource(L, source[0] == 'f', uint32_t(format), static_cast<int32_t>(frames), &data);
    else
        err = ERR_WRONGUSAGE;
    if (err) return err;
    vcAudioSample* audio = nullptr;
    uint32_t made = 0;
    const auto hz = static_cast<uint32_t>(rate);
    // The data buffer belongs to the command until this succeeds, then to the audio object; that
    // is why only the failure branch frees it.
    if ((err = CreateAudioSample(data, count, hz, uint32_t(format), &audio, &made))) {
        FreeHostMem(data);
        return err;
    }
    vcSample* sample = nullptr;
    if ((err = AddSample(L, id.value, id.absent, audio, hz, SOUNDLOADER_INBUILT, &sample))) return err;
    return PushCreated(L, sample);
}

int CmdSaveSample(vcState* L) {
    vcSample* sample = nullptr;
    if (int result; !BeginSampleCommand(L, 2, 3, &sample, &result, true)) return result;
    const char* name = CheckLString(L, 2, nullptr);
    double format = OptNumber(L, 3, 0);
    // Format 0 is the built-in wave writer; any other number has to be a format id listed by a
    // plugin.
    if (format == 0) return SaveWaveFile(name, sample->audio, sample->pitch);
    vcPluginInfo* saver = format > 0 && format <= UINT32_MAX ? FindSampleSaver(static_cast<uint32_t>(format)) : nullptr;
    auto save = saver ? reinterpret_cast<vcSaveSampleFn>(saver->saveSampleEntries[SAMPLESAVERENTRY_SAVESAMPLE]) : nullptr;
    if (!save) return ERR_UNKNOWNSMPOUT;
    // The descriptor points at the sample's live data, not at a copy, and is valid only for the
    // duration of the plugin call.
    vcSampleDescriptor d{};
    FillSampleDescriptor(sample, sample->audio->data, &d);
    d.formatId = static_cast<uint32_t>(format);
    vcNamedReplace target;
    // The plugin writes to target.name rather than to the requested name. FinishNamedReplace runs
    // on every path and receives the error, so it can tell a completed file from a failed one; its
    // result is the command's.
    vcErrorCode err = BeginNamedReplace(name, &target);
    // Savers report success as nonzero, the reverse of the error codes used here, hence the
    // translation.
    if (!err) err = CallAdapter(saver, save, target.name, &d) ? 0 : ERR_SAVESAMPLE;
    return FinishNamedReplace(&target, err);
}

int CmdCopySample(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    vcErrorCode err = 0;
    if (!SoundObjectsAllowed(L, &err)) return err;
    vcObjectId from = CheckObjectId(L, 1);
    const vcIntArg to = CheckNewObjectNumber(L, 2);
    // Copying a sample onto its own number is refused before anything is duplicated.
    if (!to.absent && from == vcObjectId{to.value, nullptr}) return ERR_WRONGUSAGE;
    vcSample* source = nullptr;
    if ((err = FindSampleById(from, &source))) return err;
    vcAudioSample* audio = nullptr;
    if ((err = DuplicateAudioSample(source->audio, &audio))) return err;
    vcObjectDataEntry* data = nullptr;
    if ((err = CopyObjectDataEntries(L, source->dataList, &data))) {
        FreeAudioSample(audio);
        return err;
    }
    // Volume and panning are kept in a local copy so that source need not be read again once
    // AddSample has changed the set of samples.
    vcSample copy = *source;
    vcSample* sample = nullptr;
    if ((err = AddSample(L, to.value, to.absent, audio, source->pitch, source->loader, &sample))) {
        // The copied data entries are not attached to a sample yet, so they must be freed here.
        FreeObjectDataEntries(L, data);
        return err;
    }
    sample->volume = copy.volume;
    sample->panning = copy.panning;
    // This hands the copied entries to the new sample, which happens only after AddSample has
    // succeeded.
    sample->dataList = data;
    return PushCreated(L, sample);
}

// Returns two results: a table of values from index 0, channels interleaved, and the number of
// frames. In a stereo sample the second channel of frame 3 is at index 7.
int CmdGetSampleData(vcState* L) {
    vcSample* sample = nullptr;
    if (int result; !BeginSampleCommand(L, 1, 1, &sample, &result, true)) return result;
    const vcAudioSample* a = sample->audio;
    bool big = IsAudioSampleBigEndian(a) != 0;
    size_t count = size_t(a->frames) * a->pcm.channels;
    // The size is only a preallocation, capped because the parameter is an int.
    CreateTable(L, count > INT32_MAX ? INT32_MAX : static_cast<int>(count), 0);
    for (size_t i = 0; i < count; ++i) {
        PushNumber(L, GetSampleValue(a->data, a->format, big, i));
        SetTableIndexRaw(L, -2, static_cast<int>(i));
    }
    PushNumber(L, a->frames);
    return 2;
}

int CmdFreeSample(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcErrorCode err = 0;
    if (!SoundObjectsAllowed(L, &err)) return err;
    return FreeSampleById(L, CheckObjectId(L, 1));
}

// This asks whether a file can be loaded as a sound, with the same options as CmdLoadSample; it
// takes a file name and not a sample id.
int CmdIsSample(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    vcErrorCode err = 0;
    if (!SoundObjectsAllowed(L, &err)) return err;
    char name[1024];
    CopyStringBounded(name, sizeof name, CheckFileNameArg(L, 1, 0, nullptr));
    vcLoaderOptions options;
    ReadLoaderOptions(L, 2, &options);
    PushNumber(L, IsSoundFile(name, options.Loader(), options.Adapter()));
    return 1;
}
