// The ALSA PCM device of the built-in sound output: set-up, writes with
// volume scaling, and the driver table the mixer feeds its PCMs through.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/errors/error_state.h"
#include "core/host/console.h"
#include "core/runtime/player_settings.h"
#include "platform/alsa_pcm.h"
#include "platform/pcm_driver.h"
#include "platform/x11/lib_slots_alsa.h"
#include "platform/x11/runtime_libs.h"

namespace {

// A PCM would not open: warned once a run.
std::atomic<uint32_t> openFailed{0};
// Asked for a PCM's trigger stamp; made by the driver's begin.
snd_pcm_status_t* pcmStatus = nullptr;

// Byte order matters for 16-bit samples only. Any width other than 8 or 16 becomes
// SND_PCM_FORMAT_UNKNOWN, which ConfigurePcm hands to ALSA without a check of its own.
snd_pcm_format_t PcmFormatOf(const vcPcmFormat& format) {
    bool sign = format.flags & PCMFLAG_SIGNED;
    bool big = format.flags & PCMFLAG_BIGENDIAN;
    if (format.bits == 16) {
        if (sign) return big ? SND_PCM_FORMAT_S16_BE : SND_PCM_FORMAT_S16_LE;
        return big ? SND_PCM_FORMAT_U16_BE : SND_PCM_FORMAT_U16_LE;
    }
    if (format.bits == 8) return sign ? SND_PCM_FORMAT_S8 : SND_PCM_FORMAT_U8;
    return SND_PCM_FORMAT_UNKNOWN;
}

// The integer part of v * volume / 64, as truncation towards zero.
inline int32_t Scale(int32_t v, int32_t volume) { return v * volume / 64; }

// volume / 64 (volume 0..63) of a 16-bit value, truncated towards zero:
// the magnitude times volume * 1024 keeps its high half (exact, as volume *
// 1024 < 65536), then the sign comes back. One unsigned multiply-high a
// lane in the vector form.
inline uint16_t Scale16Lane(uint16_t w, uint16_t factor) {
    int16_t v = static_cast<int16_t>(w);
    uint16_t sign = static_cast<uint16_t>(v >> 15);  // all ones below zero
    // Flips the bits and adds one when the sign is set. For -32768 this gives 32768, which fits
    // because the magnitude is unsigned.
    uint16_t magnitude = static_cast<uint16_t>((w ^ sign) - sign);
    // For -3 at volume 32 the factor is 32768 and 3 * 32768 >> 16 = 1, so the result is -1;
    // shifting the signed product would give -2.
    uint16_t scaled = static_cast<uint16_t>((uint32_t(magnitude) * factor) >> 16);
    return static_cast<uint16_t>((scaled ^ sign) - sign);
}

// Swapped samples are brought into host order for the arithmetic and turned back before they are
// stored.
template <bool Swap>
void Scale16Scalar(uint16_t* out, const uint16_t* in, size_t values, uint16_t factor) {
    for (size_t i = 0; i < values; ++i) {
        uint16_t w = Swap ? __builtin_bswap16(in[i]) : in[i];
        uint16_t r = Scale16Lane(w, factor);
        out[i] = Swap ? __builtin_bswap16(r) : r;
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The target attribute allows AVX2 instructions in this function alone, so it may run only after
// HasAvx2 has said yes. It must give the same values as Scale16Lane, since the tail of the same
// buffer goes through the scalar form.
template <bool Swap>
__attribute__((target("avx2"))) void Scale16Avx2(uint16_t* out, const uint16_t* in, size_t values,
                                                 uint16_t factor) {
    // Factors above 32767 turn negative as a short, but the bits are unchanged and the multiply
    // below reads them as unsigned.
    const __m256i f = _mm256_set1_epi16(static_cast<short>(factor));
    // The shuffle works within each 128-bit half, hence the same sixteen indices twice.
    const __m256i order = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14,
                                           1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    size_t i = 0;
    for (; i + 16 <= values; i += 16) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        if (Swap) x = _mm256_shuffle_epi8(x, order);
        __m256i sign = _mm256_srai_epi16(x, 15);
        // The absolute value of -32768 stays 0x8000, which the unsigned multiply takes as 32768,
        // just as the scalar form does.
        __m256i r = _mm256_mulhi_epu16(_mm256_abs_epi16(x), f);
        r = _mm256_sub_epi16(_mm256_xor_si256(r, sign), sign);
        if (Swap) r = _mm256_shuffle_epi8(r, order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), r);
    }
    // Handles what is left after the blocks of 16: of 35 values, the loop does 32 and this call 3.
    Scale16Scalar<Swap>(out + i, in + i, values - i, factor);
}

// The processor is asked once, on the first call; the static keeps the answer.
bool HasAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#endif

template <bool Swap>
void Scale16Values(uint16_t* out, const uint16_t* in, size_t values, uint16_t factor) {
#if defined(__x86_64__) || defined(__i386__)
    if (HasAvx2()) return Scale16Avx2<Swap>(out, in, values, factor);
#endif
    Scale16Scalar<Swap>(out, in, values, factor);
}

// Sample data and the work buffer are whole 16-bit values from their start
// (AllocHostMem blocks, frame offsets), so the lanes may be read as such.
void Scale16(uint8_t* out, const uint8_t* in, size_t values, int32_t volume, bool swap) {
    auto* o = reinterpret_cast<uint16_t*>(out);
    auto* i = reinterpret_cast<const uint16_t*>(in);
    // Volume must be 0 to 63 here: 64 would give 65536, which becomes 0 in 16 bits and silences
    // the sound. WritePcmFrames sends 64 and above around the scaling.
    uint16_t factor = static_cast<uint16_t>(volume << 10);
    if (swap) Scale16Values<true>(o, i, values, factor);
    else Scale16Values<false>(o, i, values, factor);
}

bool HostIsBigEndian() { return __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__; }

void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

// A machine without a sound card says so once, not on every play.
void ReportOpenFailure(const char* device) {
    // The exchange sets the flag and returns its old value in one step, so even with several
    // threads failing together just one prints.
    if (openFailed.exchange(1)) return;
    PrintConsoleErrorF("WARNING: Cannot open audio device \"%s\"!\n", device);
}

// Without these the PCM keeps its own wake-up mark (a period): the mixer
// then only wakes more often.
void SetWakeMark(_snd_pcm* pcm, uint32_t bufferFrames) {
    vcAlsaFuncs* a = GetAlsaFuncs();
    if (!a->snd_pcm_sw_params_malloc || !a->snd_pcm_sw_params_current || !a->snd_pcm_sw_params_set_avail_min ||
        !a->snd_pcm_sw_params || !a->snd_pcm_sw_params_free)
        return;
    snd_pcm_sw_params_t* params = nullptr;
    if (a->snd_pcm_sw_params_malloc(&params) < 0 || !params) return;
    // The current settings are loaded first so that only the wake-up mark changes. A failure at
    // any step is ignored, and the parameters are freed either way.
    if (a->snd_pcm_sw_params_current(pcm, params) == 0 &&
        a->snd_pcm_sw_params_set_avail_min(pcm, params, PcmWakeFrames(bufferFrames)) == 0)
        a->snd_pcm_sw_params(pcm, params);
    a->snd_pcm_sw_params_free(params);
}

}  // namespace

// The handler is optional in the function table, and it applies to the whole ALSA library, not to
// one PCM.
void QuietAlsaErrors() {
    vcAlsaFuncs* a = GetAlsaFuncs();
    if (a->snd_lib_error_set_handler) a->snd_lib_error_set_handler(QuietAlsaError);
}

vcErrorCode ConfigurePcm(_snd_pcm* pcm, const vcPcmFormat& format, uint32_t rate, uint32_t bufferUs,
                         uint32_t* bufferSize) {
    vcAlsaFuncs* a = GetAlsaFuncs();
    snd_pcm_hw_params_t* params = nullptr;
    if (a->snd_pcm_hw_params_malloc(&params) < 0 || !params) return ERR_MEM;
    // The _near calls write the value they settled on back through their pointer, so they work on
    // local copies.
    unsigned int wantedRate = rate;
    unsigned int bufferTime = bufferUs;
    snd_pcm_uframes_t frames = 0;
    int dir = 0;
    int stage = 0;
    // Starts from everything the device can do and narrows it call by call; the last call installs
    // the result. The chain stops at the first failure, so stage names the step that failed and
    // becomes the error's argument: 3 for a refused sample format, for example.
    if (a->snd_pcm_hw_params_any(pcm, params) < 0) stage = 1;
    else if (a->snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) stage = 2;
    else if (a->snd_pcm_hw_params_set_format(pcm, params, PcmFormatOf(format)) < 0) stage = 3;
    else if (a->snd_pcm_hw_params_set_rate_near(pcm, params, &wantedRate, &dir) < 0) stage = 4;
    else if (a->snd_pcm_hw_params_set_channels(pcm, params, format.channels) < 0) stage = 5;
    else if (a->snd_pcm_hw_params_set_buffer_time_near(pcm, params, &bufferTime, &dir) < 0) stage = 6;
    else if (a->snd_pcm_hw_params_get_buffer_size(params, &frames) < 0) stage = 7;
    else if (a->snd_pcm_hw_params(pcm, params) < 0) stage = 8;
    // Freed before stage is tested, so that success and failure both release it.
    a->snd_pcm_hw_params_free(params);
    if (stage) {
        SetErrorArgIndex(stage);
        return ERR_ALSAPCM;
    }
    *bufferSize = static_cast<uint32_t>(frames);
    // Has to follow the installed hardware parameters, because the software parameters belong to a
    // configured PCM and the mark is derived from the buffer size.
    SetWakeMark(pcm, *bufferSize);
    return 0;
}

vcErrorCode OpenPcm(const char* device, const vcPcmFormat& format, uint32_t rate, uint32_t bufferUs,
                    _snd_pcm** pcm, uint32_t* bufferSize) {
    if (!IsRuntimeLibraryBound(VCLIB_ALSA)) return ERR_OPENAUDIO;
    QuietAlsaErrors();
    vcAlsaFuncs* a = GetAlsaFuncs();
    // The device is the caller's name, else the one from the player settings, else "default"; an
    // empty name counts as none.
    if (!device || !*device) {
        device = PlayerSettings()->audioDeviceName;
        if (!*device) device = "default";
    }
    snd_pcm_t* p = nullptr;
    // Non-blocking mode also holds for later writes: with a full buffer they return an error code
    // instead of waiting.
    if (a->snd_pcm_open(&p, device, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0 || !p) {
        ReportOpenFailure(device);
        return ERR_OPENAUDIO;
    }
    // The PCM is closed here on failure, and *pcm is set only on success, so the caller never owns
    // a half-configured one.
    if (vcErrorCode err = ConfigurePcm(p, format, rate, bufferUs, bufferSize)) {
        a->snd_pcm_close(p);
        return err;
    }
    a->snd_pcm_prepare(p);
    *pcm = p;
    return 0;
}

// Volume is in 64ths. Each sample is scaled by itself, so stereo only doubles the count; the flags
// matter for 16-bit data alone. An unknown format leaves out untouched.
void ScalePcmFrames(uint8_t* out, const uint8_t* in, uint32_t frames, uint32_t volume, uint32_t format,
                    uint32_t flags) {
    int32_t v = static_cast<int32_t>(volume);
    switch (format) {
    case SAMPLEFMT_MONO8U:
    case SAMPLEFMT_STEREO8U: {
        // Unsigned data is silence at 128: scale around it, or quiet sounds
        // would turn into a constant offset.
        size_t n = size_t(frames) * (format == SAMPLEFMT_STEREO8U ? 2 : 1);
        // At volume 32 a sample of 28 is -100 from the middle, becomes -50 and is stored as 78.
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(Scale(in[i] - 128, v) + 128);
        break;
    }
    case SAMPLEFMT_MONO8:
    case SAMPLEFMT_STEREO8: {
        size_t n = size_t(frames) * (format == SAMPLEFMT_STEREO8 ? 2 : 1);
        // The cast restores the sign: byte 0xF6 is -10 and gives -5 at volume 32, where 246 would
        // give 123.
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(Scale(static_cast<int8_t>(in[i]), v));
        break;
    }
    case SAMPLEFMT_MONO16:
    case SAMPLEFMT_STEREO16: {
        size_t n = size_t(frames) * (format == SAMPLEFMT_STEREO16 ? 2 : 1);
        bool big = flags & PCMFLAG_BIGENDIAN;
        // Bytes are swapped only when the data's order differs from the host's.
        Scale16(out, in, n, v, big != HostIsBigEndian());
        break;
    }
    default: break;
    }
}

long WritePcmFrames(_snd_pcm* pcm, const uint8_t* data, uint32_t frames, uint32_t volume, uint32_t format,
                    uint32_t flags, uint8_t* work) {
    vcAlsaFuncs* a = GetAlsaFuncs();
    // Full volume, and formats without a known frame size, go to ALSA straight from the caller's
    // data.
    if (volume >= 64 || GetSampleFrameSize(format) == 0) return a->snd_pcm_writei(pcm, data, frames);
    // The work buffer must hold MIXER_MAX_SCALED frames. A longer request is cut to that, so the
    // caller has to go on from the returned count. The source data is not changed, so the
    // remainder is scaled afresh on the next call.
    uint32_t n = frames < MIXER_MAX_SCALED ? frames : MIXER_MAX_SCALED;
    ScalePcmFrames(work, data, n, volume, format, flags);
    return a->snd_pcm_writei(pcm, work, n);
}

// Always fails, leaving the file name, or an empty string for null, as the error text. The three
// functions below are therefore empty: no sound is ever opened here for them to work on.
vcErrorCode OpenNativeSound(const char* fileName) {
    SetErrorString(fileName ? fileName : "");
    return ERR_OPENSOUND2;
}

void SeekNativeSound(void*, uint32_t) {}

uint32_t ReadNativeSound(void*, void*, uint32_t) { return 0; }

void CloseNativeSound(void*) {}

namespace {

vcErrorCode AlsaBegin() {
    if (!IsRuntimeLibraryBound(VCLIB_ALSA)) return ERR_OPENAUDIO;
    QuietAlsaErrors();
    // A repeated begin keeps the status object it already has instead of leaking it.
    if (pcmStatus) return 0;
    snd_pcm_status_t* status = nullptr;
    if (GetAlsaFuncs()->snd_pcm_status_malloc(&status) < 0 || !status) return ERR_MEM;
    pcmStatus = status;
    return 0;
}

// Clearing the pointer makes a second end harmless, lets a later begin allocate anew, and makes
// AlsaStartTime answer false in between.
void AlsaEnd() {
    if (pcmStatus) GetAlsaFuncs()->snd_pcm_status_free(pcmStatus);
    pcmStatus = nullptr;
}

void AlsaClose(_snd_pcm* pcm) {
    vcAlsaFuncs* a = GetAlsaFuncs();
    // Dropping first stops playback at once and discards the frames still queued.
    a->snd_pcm_drop(pcm);
    a->snd_pcm_close(pcm);
}

int AlsaPrepare(_snd_pcm* pcm) { return GetAlsaFuncs()->snd_pcm_prepare(pcm); }
int AlsaResume(_snd_pcm* pcm) { return GetAlsaFuncs()->snd_pcm_resume(pcm); }
// Must be asked before AlsaRoom, which calls the optional function without testing it.
bool AlsaTellsRoom() { return GetAlsaFuncs()->snd_pcm_avail != nullptr; }
long AlsaRoom(_snd_pcm* pcm) { return GetAlsaFuncs()->snd_pcm_avail(pcm); }

int AlsaPollCount(_snd_pcm* pcm) {
    vcAlsaFuncs* a = GetAlsaFuncs();
    // All three poll functions are needed together. A count of 0 tells the caller to leave the two
    // functions below alone, as they do not test their pointers.
    if (!a->snd_pcm_poll_descriptors_count || !a->snd_pcm_poll_descriptors || !a->snd_pcm_poll_descriptors_revents)
        return 0;
    return a->snd_pcm_poll_descriptors_count(pcm);
}

int AlsaPollDescriptors(_snd_pcm* pcm, pollfd* fds, unsigned count) {
    return GetAlsaFuncs()->snd_pcm_poll_descriptors(pcm, fds, count);
}

void AlsaPollEvents(_snd_pcm* pcm, pollfd* fds, unsigned count) {
    unsigned short events = 0;
    // The translated events end in a local variable and are dropped; the caller gets nothing back.
    GetAlsaFuncs()->snd_pcm_poll_descriptors_revents(pcm, fds, count, &events);
}

bool AlsaStartTime(_snd_pcm* pcm, vcTimeVal* at) {
    vcAlsaFuncs* a = GetAlsaFuncs();
    // One status object serves every PCM, so two calls must not overlap. Without a begin there is
    // none, and the answer is false.
    if (!pcmStatus || a->snd_pcm_status(pcm, pcmStatus) != 0) return false;
    snd_timestamp_t trigger = {};
    a->snd_pcm_status_get_trigger_tstamp(pcmStatus, &trigger);
    // A stamp of all zeros is taken as not started yet, and *at is left alone.
    if (!trigger.tv_sec && !trigger.tv_usec) return false;
    *at = {static_cast<uint32_t>(trigger.tv_sec), static_cast<uint32_t>(trigger.tv_usec)};
    return true;
}

// Designated initialisers must follow the order in which vcPcmDriver declares its fields, so a new
// entry goes in at its declared place.
const vcPcmDriver kAlsaPcmDriver = {
    .begin = AlsaBegin,
    .end = AlsaEnd,
    .open = OpenPcm,
    .close = AlsaClose,
    .write = WritePcmFrames,
    .prepare = AlsaPrepare,
    .resume = AlsaResume,
    .tellsRoom = AlsaTellsRoom,
    .room = AlsaRoom,
    .pollCount = AlsaPollCount,
    .pollDescriptors = AlsaPollDescriptors,
    .pollEvents = AlsaPollEvents,
    .startTime = AlsaStartTime,
};

}  // namespace

// The table is constant and lives as long as the program; callers do not free it.
const vcPcmDriver* GetAlsaPcmDriver() { return &kAlsaPcmDriver; }
