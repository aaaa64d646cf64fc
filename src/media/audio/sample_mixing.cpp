// InsertSample and MixSample: new sample data made from other samples.
#include <cmath>
#include <cstring>
#include <vector>

#include "core/runtime/memory.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/value.h"
#include "media/audio/audio_engine.h"
#include "media/audio/audio_sample.h"
#include "media/audio/playback_rate.h"
#include "media/audio/sample_commands.h"
#include "media/audio/sound_library.h"
#include "media/audio/sound_stream.h"

namespace {

constexpr int32_t kSumMax = 8388607;  // sums are 24-bit values
constexpr int32_t kSumMin = -8388608;

// One source of MixSample and where it stands.
struct vcMixSource {
    // Borrowed from the sample's record: a source neither copies nor frees it.
    const vcAudioSample* audio;
    double position;  // frames, advanced by step
    double step;
    int32_t start;  // the output frame it begins at
    // Counted in output frames, like taken: at step 0.5 a limit of 100 covers 50 frames of the
    // source.
    int64_t limit;  // frames to take, -1 without limit
    int64_t taken;
    int32_t loop;
    double scale;
};

// A source frame's left and right values on the common 24-bit scale.
void MixValues(const vcAudioSample* a, uint32_t frame, int32_t* left, int32_t* right) {
    uint32_t channels = a->pcm.channels == 2 ? 2 : 1;
    // Brings both widths to one scale: an 8-bit 100 times 65536 and a 16-bit 25600 times 256 both
    // give 6553600.
    int32_t scale = a->pcm.bits == 16 ? 256 : 65536;
    bool big = a->pcm.flags & PCMFLAG_BIGENDIAN;
    int32_t v[2];
    for (uint32_t c = 0; c < channels; ++c)
        v[c] = GetSampleValue(a->data, a->format, big, size_t(frame) * channels + c) * scale;
    *left = v[0];
    *right = channels == 2 ? v[1] : v[0];
}

// The sum arrives in 64 bits so that many loud sources cannot wrap it before it is cut to range.
int32_t Clamp24(int64_t sum) { return sum > kSumMax ? kSumMax : sum < kSumMin ? kSumMin : int32_t(sum); }

// Adds one frame of each active source to each output frame. Positions and counts advance inside
// the sources themselves, so a vector serves for one mix.
void MixInto(std::vector<vcMixSource>& sources, uint8_t* out, uint32_t frames, uint32_t format) {
    for (uint32_t f = 0; f < frames; ++f) {
        int64_t left = 0, right = 0;
        for (vcMixSource& s : sources) {
            // A waiting source is skipped without advancing, so it still stands at its offset when
            // its start frame comes. A limit of 0 keeps it silent.
            if (int64_t(f) < s.start || (s.limit >= 0 && s.taken >= s.limit)) continue;
            uint32_t count = s.audio->frames;
            double index = std::floor(s.position);
            if (count == 0) continue;
            // Past the end, a source without loop adds nothing more. A looping one wraps: with 100
            // frames, position 250.5 gives index 250 and then frame 50.
            if (index >= count) {
                if (!s.loop) continue;
                index = std::fmod(index, double(count));
            }
            int32_t l, r;
            MixValues(s.audio, static_cast<uint32_t>(index), &l, &r);
            if (s.scale != 1.0) {
                l = static_cast<int32_t>(l * s.scale);
                r = static_cast<int32_t>(r * s.scale);
            }
            left += l;
            right += r;
            ++s.taken;
            s.position += s.step;
        }
        int32_t l = Clamp24(left), r = Clamp24(right);
        switch (format) {
        // Shifting by 17 halves the sum of both sides and drops 16 bits: 6553600 on each side
        // gives 13107200 >> 17 = 100.
        case SAMPLEFMT_MONO8: out[f] = uint8_t((l + r) >> 17); break;
        case SAMPLEFMT_STEREO8:
            out[2 * f] = uint8_t(l >> 16);
            out[2 * f + 1] = uint8_t(r >> 16);
            break;
        case SAMPLEFMT_MONO16: {
            int32_t v = (l + r) >> 9;
            out[2 * f] = uint8_t(v >> 8);
            out[2 * f + 1] = uint8_t(v);
            break;
        }
        default:
            out[4 * f] = uint8_t(l >> 16);
            out[4 * f + 1] = uint8_t(l >> 8);
            out[4 * f + 2] = uint8_t(r >> 16);
            out[4 * f + 3] = uint8_t(r >> 8);
            break;
        }
    }
}

// The options of one MixSample source at argument `index`.
vcErrorCode ReadMixSource(vcState* L, int index, uint32_t rate, vcMixSource* s) {
    vcSample* sample = nullptr;
    if (vcErrorCode err = GetSampleArg(L, index, &sample)) return err;
    CheckTable(L, index + 1);
    // Starting values for the options: the sample's own pitch, looping on, no length limit. Pitch
    // divided by output rate becomes the step: 22050 at 44100 gives 0.5, so each source frame is
    // used twice.
    double pitch = sample->pitch, offset = 0, scale = 1.0;
    int32_t start = 0, limit = -1, loop = 1;
    GetTableFieldNumber(L, index + 1, "pitch", &pitch, nullptr);
    GetTableFieldNumber(L, index + 1, "offset", &offset, nullptr);
    GetTableFieldInt(L, index + 1, "threshold", &start, nullptr);
    GetTableFieldInt(L, index + 1, "length", &limit, nullptr);
    GetTableFieldInt(L, index + 1, "loop", &loop, nullptr);
    GetTableFieldNumber(L, index + 1, "scale", &scale, nullptr);
    // Negated so that NaN is refused too; a pitch of at least 1 keeps the step above zero.
    if (!(pitch >= 1.0)) return ERR_WRONGUSAGE;
    if (!(offset >= 0)) return ERR_SMPRANGE;
    *s = {sample->audio, offset, pitch / rate, start, limit, 0, loop, scale};
    return 0;
}

}  // namespace

// Builds the joined data in a fresh buffer and swaps it in at the end, so a failure on the way
// leaves the destination as it was. With 1000 frames, position 400 and 200 inserted, the head
// fills frames 0..399, the new part 400..599 and the tail starts at 600.
int CmdInsertSample(vcState* L) {
    CheckArgCount(L, 3, 5, 0, 0);
    if (vcErrorCode err = 0; !SoundObjectsAllowed(L, &err)) return err;
    vcObjectId destId = CheckObjectId(L, 1), sourceId = CheckObjectId(L, 2);
    if (destId == sourceId) return ERR_WRONGUSAGE;
    vcSample* dest = nullptr;
    vcSample* source = nullptr;
    if (vcErrorCode err = FindSampleById(destId, &dest)) return err;
    if (vcErrorCode err = FindSampleById(sourceId, &source)) return err;
    if (IsAudioSamplePlaying(dest->audio)) return ERR_MODIFYPSMP;
    double position = CheckNumber(L, 3);
    double frames = OptNumber(L, 4, 0);
    int withOptions = GetStackTop(L) >= 5 && GetValueType(L, 5) != VMT_NIL;
    if (withOptions) CheckTable(L, 5);
    vcAudioSample* d = dest->audio;
    uint32_t count = source->audio->frames;
    if (frames > 0 && frames < count) count = static_cast<uint32_t>(frames);
    // Clamped before the cast: negative and NaN positions insert at the front, those past the end
    // append.
    uint32_t at = !(position > 0) ? 0 : position >= d->frames ? d->frames : static_cast<uint32_t>(position);
    uint64_t total = uint64_t(d->frames) + count;
    uint32_t bpf = d->pcm.bytesPerFrame;
    if (total > UINT32_MAX) return ERR_MEM;
    auto* buffer = static_cast<uint8_t*>(AllocHostMem(size_t(total) * bpf + 1, 0));
    if (!buffer) return ERR_MEM;
    std::memcpy(buffer, d->data, size_t(at) * bpf);
    // Converts straight into the gap, in the destination's width, signedness and channel count, so
    // the plain copies around it fit.
    vcErrorCode err = ConvertSampleFrames(L, 5, CONVERTSOURCE_SAMPLE, sourceId, nullptr, buffer + size_t(at) * bpf,
                                          d->pcm.bits, d->format > SAMPLEFMT_STEREO8U, d->pcm.channels, count,
                                          withOptions);
    if (err) {
        FreeHostMem(buffer);
        return err;
    }
    std::memcpy(buffer + (size_t(at) + count) * bpf, d->data + size_t(at) * bpf, size_t(d->frames - at) * bpf);
    ReplaceAudioSampleData(d, dest->format, buffer, static_cast<uint32_t>(total), d->rate);
    dest->byteLength = static_cast<uint32_t>(total) * bpf;
    return 0;
}

int CmdMixSample(vcState* L) {
    CheckArgCount(L, 4, -1, 0, 0);
    const vcIntArg id = CheckNewObjectNumber(L, 1);
    double frames = CheckNumber(L, 2);
    double rate = CheckNumber(L, 3);
    int32_t format = EngineFormatOf(CheckNumber(L, 4));
    int top = GetStackTop(L);
    // What follows the format must come in pairs: 7 arguments leave 3 and are refused. Exactly 4
    // mean no source, and the result is silence.
    if (format < 0 || (top - 4) % 2 || !(frames >= 0) || frames > INT32_MAX) return ERR_WRONGUSAGE;
    if (vcErrorCode err = CheckScriptRate(rate)) return err;
    if (vcErrorCode err = 0; !SoundObjectsAllowed(L, &err)) return err;
    const auto hz = static_cast<uint32_t>(rate);
    std::vector<vcMixSource> sources(static_cast<size_t>((top - 4) / 2));
    for (size_t i = 0; i < sources.size(); ++i)
        if (vcErrorCode err = ReadMixSource(L, 5 + 2 * static_cast<int>(i), hz, &sources[i])) return err;
    uint32_t count = static_cast<uint32_t>(frames);
    uint32_t bpf = GetSampleFrameSize(uint32_t(format));
    auto* out = static_cast<uint8_t*>(AllocHostMem(size_t(count) * bpf + 1, 0));
    if (!out) return ERR_MEM;
    // The mix is finished before AddSample replaces an old sample of the same number, so the new
    // id may also name one of the sources.
    MixInto(sources, out, count, uint32_t(format));
    vcAudioSample* audio = nullptr;
    uint32_t made = 0;
    if (vcErrorCode err = CreateAudioSample(out, count, hz, uint32_t(format), &audio, &made)) {
        FreeHostMem(out);
        return err;
    }
    vcSample* sample = nullptr;
    // AddSample takes over the audio sample and frees it on failure, so this path has nothing to
    // release.
    if (vcErrorCode err = AddSample(L, id.value, id.absent, audio, hz, SOUNDLOADER_INBUILT, &sample)) return err;
    return PushNewObjectId(L, sample);
}
