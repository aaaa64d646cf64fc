// What GetAttribute and plugins learn about samples and musics: the attribute queries
// and the audio base's slots that lend a sample's data to a plugin.
#include <cstring>

#include "core/runtime/memory.h"
#include "core/streams/loader_lists.h"
#include "media/audio/audio_engine.h"
#include "media/audio/audio_sample.h"
#include "media/audio/music.h"
#include "media/audio/sample_plugin_slots.h"
#include "media/audio/sound_library.h"

namespace {

// GetAttribute's attribute codes that samples answer.
enum : int32_t {
    ATTRTYPE = 9,
    ATTRNUMFRAMES = 11,
    ATTRDURATION = 14,
    ATTRPITCH = 15,
    ATTRPOSITION = 18,
    ATTRFORMAT = 19,
    ATTRBITRATE = 20,
    ATTRCANSEEK = 72,
    ATTRNUMSUBSONGS = 80,
    ATTRCURSUBSONG = 81,
    ATTRPLAYING = 83,
    ATTRPAUSED = 84,
    ATTRLOADER = 91,
};

// Signedness is dropped here: the unsigned and signed 8-bit layouts give a script the same answer.
// A value not listed is reported as 16-bit stereo.
int32_t ScriptFormat(uint32_t format) {
    switch (format) {
    case SAMPLEFMT_MONO8U:
    case SAMPLEFMT_MONO8: return SCRIPTFMT_MONO8;
    case SAMPLEFMT_STEREO8U:
    case SAMPLEFMT_STEREO8: return SCRIPTFMT_STEREO8;
    case SAMPLEFMT_MONO16: return SCRIPTFMT_MONO16;
    default: return SCRIPTFMT_STEREO16;
    }
}

// A plugin's loan of a sample's data.
struct vcSampleLoan {
    // The loan keeps the id rather than the vcSample pointer, so ReleaseSample can look the sample
    // up again and notice that it was freed in the meantime.
    vcObjectId id;
    vcAudioSample* audio;  // the sample's, for the write-back
    uint8_t* copy;         // null when borrowed
    // The frame count when the loan was made. The copy was sized from it, so the write-back uses
    // this number and not the sample's current one.
    uint32_t frames;
};

// GetSoundRuntimeAttr's gate: a tag must be listed here or lie in the music range before the
// context is treated as a query. A new sample tag has to be added here as well as to the switch in
// GetSoundObjectAttr.
bool SampleTagKnown(uint32_t tag) {
    switch (tag) {
    case SOUNDQUERY_SAMPLETYPE:
    case SOUNDQUERY_SAMPLEDURATION:
    case SOUNDQUERY_SAMPLEPITCH:
    case SOUNDQUERY_SAMPLEPOSITION:
    case SOUNDQUERY_SAMPLEFRAMES:
    case SOUNDQUERY_SAMPLEPLAYING:
    case SOUNDQUERY_SAMPLELOADER: return true;
    default: return false;
    }
}

}  // namespace

// 0 means that samples do not answer the attribute.
uint32_t SampleQueryTag(int32_t attribute) {
    switch (attribute) {
    case ATTRTYPE: return SOUNDQUERY_SAMPLETYPE;
    case ATTRDURATION: return SOUNDQUERY_SAMPLEDURATION;
    case ATTRPITCH: return SOUNDQUERY_SAMPLEPITCH;
    case ATTRPOSITION: return SOUNDQUERY_SAMPLEPOSITION;
    case ATTRNUMFRAMES: return SOUNDQUERY_SAMPLEFRAMES;
    case ATTRPLAYING: return SOUNDQUERY_SAMPLEPLAYING;
    case ATTRLOADER: return SOUNDQUERY_SAMPLELOADER;
    default: return 0;
    }
}

// Returns 1 with the query filled, or 0 when the object is not found or has no answer. The caller
// sets query->id beforehand. Music tags are recognised by range, so they must stay contiguous from
// SOUNDQUERY_MUSICTYPE to SOUNDQUERY_MUSICLOADER, with no sample tag between them.
int GetSoundObjectAttr(uint32_t tag, vcSoundAttrQuery* query) {
    if (tag >= SOUNDQUERY_MUSICTYPE && tag <= SOUNDQUERY_MUSICLOADER) return GetMusicObjectAttr(tag, query);
    vcSample* sample = nullptr;
    if (FindSampleById(query->id, &sample)) return 0;
    // Only the playing state and the position need the device; the other answers come from the
    // stored sample and work with audio closed.
    bool open = GetSoundLibState()->audioOpen != 0;
    query->count = 1;
    query->text = nullptr;
    double* v = query->values;
    switch (tag) {
    case SOUNDQUERY_SAMPLETYPE: v[0] = ScriptFormat(sample->format); return 1;
    case SOUNDQUERY_SAMPLEDURATION:
        // The product is taken in 64 bits because 5,000,000 frames times 1000 no longer fits in
        // 32. The result is whole milliseconds at the current pitch: 22050 frames at 44100 give
        // 500. A pitch of 0 gives 0 instead of a division by zero.
        v[0] = sample->pitch ? double(uint64_t(sample->audio->frames) * 1000u / sample->pitch) : 0;
        return 1;
    case SOUNDQUERY_SAMPLEPITCH: v[0] = sample->pitch; return 1;
    case SOUNDQUERY_SAMPLEFRAMES: v[0] = sample->audio->frames; return 1;
    case SOUNDQUERY_SAMPLEPLAYING:
        if (!open) return 0;
        v[0] = IsAudioSamplePlaying(sample->audio);
        return 1;
    case SOUNDQUERY_SAMPLEPOSITION: {
        if (!open) return 0;
        // Both start at the all-ones marker. If the milliseconds still hold it after the call,
        // there is no position, and the script gets -1 for both values.
        uint32_t ms = 0xFFFFFFFFu, loops = 0xFFFFFFFFu;
        GetSamplePlayPosition(sample->audio, &ms, &loops);
        bool none = ms == 0xFFFFFFFFu;
        v[0] = none ? -1.0 : double(ms);
        v[1] = none ? -1.0 : double(loops);
        query->count = 2;
        return 1;
    }
    case SOUNDQUERY_SAMPLELOADER: query->text = GetLoaderName(sample->loader); return 1;
    default: return 0;
    }
}

uint32_t MusicQueryTag(int32_t attribute) {
    static const struct {
        int32_t attribute;
        uint32_t tag;
    } kRows[] = {
        {ATTRTYPE, SOUNDQUERY_MUSICTYPE},           {ATTRDURATION, SOUNDQUERY_MUSICDURATION},
        {ATTRPOSITION, SOUNDQUERY_MUSICPOSITION},   {ATTRPITCH, SOUNDQUERY_MUSICPITCH},
        {ATTRFORMAT, SOUNDQUERY_MUSICFORMAT},       {ATTRBITRATE, SOUNDQUERY_MUSICBITRATE},
        {ATTRCANSEEK, SOUNDQUERY_MUSICCANSEEK},     {ATTRNUMSUBSONGS, SOUNDQUERY_MUSICSUBSONGS},
        {ATTRCURSUBSONG, SOUNDQUERY_MUSICCURSUBSONG}, {ATTRPLAYING, SOUNDQUERY_MUSICPLAYING},
        {ATTRPAUSED, SOUNDQUERY_MUSICPAUSED},       {ATTRLOADER, SOUNDQUERY_MUSICLOADER},
    };
    // A linear search of the table; an attribute without a row ends at 0, as in SampleQueryTag.
    for (const auto& row : kRows)
        if (row.attribute == attribute) return row.tag;
    return 0;
}

// The music half of GetSoundObjectAttr, with the same contract. Some answers are asked of the
// source through GetMusicInfo, which needs the kind to go with it; the rest are fields of the
// music object itself.
int GetMusicObjectAttr(uint32_t tag, vcSoundAttrQuery* query) {
    vcMusic* m = nullptr;
    if (FindMusicById(query->id, &m)) return 0;
    query->count = 1;
    query->text = nullptr;
    double* v = query->values;
    // A module has no length, position or bit rate of its own.
    bool module = m->kind == MUSICKIND_MODULE;
    switch (tag) {
    case SOUNDQUERY_MUSICTYPE:
        v[0] = ScriptFormat(uint32_t(GetMusicInfo(MUSICINFO_FORMAT, m->kind, m->source)));
        return 1;
    case SOUNDQUERY_MUSICDURATION: v[0] = module ? -1 : double(GetMusicInfo(MUSICINFO_DURATION, m->kind, m->source)); return 1;
    case SOUNDQUERY_MUSICPOSITION: v[0] = module ? -1 : double(GetMusicInfo(MUSICINFO_POSITION, m->kind, m->source)); return 1;
    case SOUNDQUERY_MUSICPITCH: v[0] = double(GetMusicInfo(MUSICINFO_RATE, m->kind, m->source)); return 1;
    case SOUNDQUERY_MUSICFORMAT: GetMusicInfo(MUSICINFO_FORMATNAME, m->kind, m->source, &query->text); return 1;
    case SOUNDQUERY_MUSICBITRATE: v[0] = module ? -1 : double(GetMusicInfo(MUSICINFO_BITRATE, m->kind, m->source)); return 1;
    case SOUNDQUERY_MUSICCANSEEK: v[0] = m->seekable; return 1;
    case SOUNDQUERY_MUSICSUBSONGS: v[0] = m->subsongs; return 1;
    case SOUNDQUERY_MUSICCURSUBSONG: v[0] = m->currentSubsong; return 1;
    case SOUNDQUERY_MUSICPLAYING: v[0] = m->state == MUSICSTATE_PLAYING; return 1;
    case SOUNDQUERY_MUSICPAUSED: v[0] = m->state == MUSICSTATE_PAUSED; return 1;
    case SOUNDQUERY_MUSICLOADER: query->text = GetLoaderName(m->loader); return 1;
    default: return 0;
    }
}

// The context is the caller's vcSoundAttrQuery with its id already set. The full answer, second
// value and text included, is left in that query; *result is only a shortcut to the first value.
int GetSoundRuntimeAttr(void* context, uint32_t tag, uint32_t* result) {
    bool music = tag >= SOUNDQUERY_MUSICTYPE && tag <= SOUNDQUERY_MUSICLOADER;
    if (!context || !(SampleTagKnown(tag) || music)) return 0;
    auto* query = static_cast<vcSoundAttrQuery*>(context);
    if (!GetSoundObjectAttr(tag, query)) return 0;
    // Going through int64_t keeps negative answers defined: -1 arrives as 0xFFFFFFFF, whereas a
    // direct cast of a negative double to unsigned is undefined.
    if (result) *result = static_cast<uint32_t>(static_cast<int64_t>(query->values[0]));
    return 1;
}

// Describes the sample for plugins; ObtainSample and CmdSaveSample both use it. The descriptor
// only points at the data passed in, which must outlive it.
void FillSampleDescriptor(const vcSample* sample, const uint8_t* data, vcSampleDescriptor* out) {
    const vcAudioSample* a = sample->audio;
    uint32_t f = sample->format;
    out->data = const_cast<uint8_t*>(data);
    out->length = a->frames * a->pcm.bytesPerFrame;
    out->frames = a->frames;
    out->channels = GetSampleChannels(f);
    // This and the sign test below depend on the numeric order of the format constants: unsigned
    // 8-bit first, then signed 8-bit, then 16-bit.
    out->bits = f >= SAMPLEFMT_MONO16 ? 16 : 8;
    // The rate given out is the sample's pitch, which is kept apart from the rate stored in its
    // audio data.
    out->rate = sample->pitch;
    out->flags = (f > SAMPLEFMT_STEREO8U ? SOUNDFLAG_SIGNED : 0u) |
                 (out->bits == 16 && IsAudioSampleBigEndian(a) ? SOUNDFLAG_BIGENDIAN : 0u);
}

// Lends a sample to a plugin. With borrow set, the descriptor points at the live data; otherwise
// at a private copy that ReleaseSample may write back. A playing sample is refused. The returned
// handle has to go to ReleaseSample, which frees the loan.
void* ObtainSample(const vcPluginObjectId* id, int32_t borrow, intptr_t, vcSampleDescriptor* out) {
    if (!id || !out) return nullptr;
    vcObjectId oid{id->number, id->pointer};
    vcSample* sample = nullptr;
    if (FindSampleById(oid, &sample)) return nullptr;
    if (IsEngineSamplePlaying(sample->audio)) return nullptr;
    // Nothing sets copy for a borrowed sample, so the later tests of it need this record to start
    // out zeroed.
    auto* loan = static_cast<vcSampleLoan*>(AllocHostMem(sizeof(vcSampleLoan), 1));
    if (!loan) return nullptr;
    size_t bytes = size_t(sample->audio->frames) * sample->audio->pcm.bytesPerFrame;
    if (!borrow) {
        // A sample without frames still asks for one byte, so a null result can only mean that the
        // allocation failed.
        loan->copy = static_cast<uint8_t*>(AllocHostMem(bytes ? bytes : 1, 0));
        if (!loan->copy) {
            FreeHostMem(loan);
            return nullptr;
        }
        std::memcpy(loan->copy, sample->audio->data, bytes);
    }
    loan->id = oid;
    loan->audio = sample->audio;
    loan->frames = sample->audio->frames;
    FillSampleDescriptor(sample, loan->copy ? loan->copy : sample->audio->data, out);
    return loan;
}

// Ends a loan from ObtainSample; null is ignored. For a borrowed sample just the loan record goes,
// since any change was made in the live data directly.
void ReleaseSample(void* handle) {
    auto* loan = static_cast<vcSampleLoan*>(handle);
    if (!loan) return;
    if (loan->copy) {
        // Written back only into the very sample it came from, if it lives.
        vcSample* sample = nullptr;
        // The id may name a different sample by now, which the comparison of audio pointers
        // catches. After the replacement the copy is not freed here, because the buffer has been
        // handed to the sample.
        if (!FindSampleById(loan->id, &sample) && sample->audio == loan->audio &&
            !IsEngineSamplePlaying(sample->audio))
            ReplaceAudioSampleData(sample->audio, sample->format, loan->copy, loan->frames, sample->audio->rate);
        else
            FreeHostMem(loan->copy);
    }
    FreeHostMem(loan);
}
