// The render loop: ticks at their time, the four voices mixed without
// interpolation, the optional low-pass filter, and pairs of internal samples
// averaged into big-endian output frames.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "media/audio/module_filter.h"
#include "media/audio/module_player.h"
#include "media/audio/module_replay.h"

namespace {

constexpr uint32_t kChunk = 1024;  // internal samples mixed at a time; even
constexpr uint32_t kOneShotLoop = 2u << MODULE_FRACTION_BITS;  // loops of <= 2 samples

// Internal samples until the position reaches `limit`, at most `most`.
uint32_t SamplesBefore(int64_t limit, int64_t position, uint32_t step, uint32_t most) {
    if (step == 0) return most;
    int64_t k = (limit - position + step - 1) / step;
    return k < most ? static_cast<uint32_t>(k) : most;
}

template <bool Left, bool Right>
void MixRun(const int8_t* data, int64_t position, uint32_t step, int32_t leftGain,
            int32_t rightGain, int32_t* left, int32_t* right, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        int32_t value = data[position >> MODULE_FRACTION_BITS];
        if (Left) left[i] += value * leftGain;
        if (Right) right[i] += value * rightGain;
        position += step;
    }
}

void MixSpan(const vcModuleChannel& ch, const int8_t* data, int64_t position, int32_t* left,
             int32_t* right, uint32_t n) {
    int32_t leftGain = ch.effectiveVolume * int32_t(ch.panning);
    int32_t rightGain = ch.effectiveVolume * (255 - int32_t(ch.panning));
    if (leftGain && rightGain)
        MixRun<true, true>(data, position, ch.step, leftGain, rightGain, left, right, n);
    else if (leftGain)
        MixRun<true, false>(data, position, ch.step, leftGain, 0, left, right, n);
    else if (rightGain)
        MixRun<false, true>(data, position, ch.step, 0, rightGain, left, right, n);
}

// Plays (Mix) or only advances one voice over n internal samples. Before
// each sample a one-shot sample past its end falls silent and a looped one
// past its loop end wraps into the loop (by modulo, so that an offset far
// beyond the loop stays inside it) and takes up a pending sample.
template <bool Mix>
void RunVoice(vcModulePlayer* player, vcModuleChannel* ch, int32_t* left, int32_t* right,
              uint32_t n) {
    int64_t position = ch->position;
    const uint32_t step = ch->step;
    uint32_t done = 0;
    while (position >= 0 && done < n) {
        const vcModuleSample& s = player->samples[ch->sample];
        int64_t limit;
        if (s.loopLength <= kOneShotLoop) {
            if (position >= s.length) {
                position = -1;
                break;
            }
            limit = s.length;
        } else {
            if (position >= s.loopEnd) {
                position = s.loopStart + (position - s.loopStart) % s.loopLength;
                if (ch->pendingSample) {
                    ch->sample = ch->pendingSample;
                    ch->pendingSample = 0;
                    continue;  // the position must fit the new sample
                }
                if (!Mix) {
                    // Every later sample wraps the same way: go straight to
                    // where the last one leaves the position.
                    int64_t last = int64_t{n - done - 1} * step;
                    position = s.loopStart + (position - s.loopStart + last) % s.loopLength + step;
                    break;
                }
            }
            limit = s.loopEnd;
        }
        uint32_t k = SamplesBefore(limit, position, step, n - done);
        if (Mix)
            MixSpan(*ch, reinterpret_cast<const int8_t*>(s.data), position, left + done,
                    right + done, k);
        position += int64_t{k} * step;
        done += k;
    }
    ch->position = position;
}

// Runs a tick when one is due and returns how many internal samples (at
// most `most`) pass before the next one can be.
uint32_t NextRun(vcModulePlayer* player, uint64_t most, bool renders) {
    if (player->tickCounter >= player->tickLength) {
        player->tickCounter -= player->tickLength;
        ProcessModuleTick(player, renders);
    }
    uint64_t untilTick = player->tickCounter < player->tickLength
                             ? player->tickLength - player->tickCounter
                             : 1;
    return static_cast<uint32_t>(std::min(untilTick, most));
}

// Shift, filter and clamp of the summed voices, in place.
void FinishRun(vcModulePlayer* player, int32_t* left, int32_t* right, uint32_t n) {
    if (!player->filterOn) {
        for (uint32_t i = 0; i < n; ++i) {
            left[i] = std::clamp(left[i] >> 7, -32768, 32767);
            right[i] = std::clamp(right[i] >> 7, -32768, 32767);
        }
        return;
    }
    FilterModuleSamples(player->filterA, player->filterB, player->filterState[0], player->filterState[1], left,
                        right, n);
}

void PutBigEndian16(uint8_t* out, int32_t value) {
    out[0] = static_cast<uint8_t>(value >> 8);
    out[1] = static_cast<uint8_t>(value);
}

void AdvanceModule(vcModulePlayer* player, uint64_t samples) {
    while (samples) {
        uint32_t run = NextRun(player, samples, false);
        for (vcModuleChannel& ch : player->channels)
            RunVoice<false>(player, &ch, nullptr, nullptr, run);
        player->tickCounter += run;
        samples -= run;
    }
}

}  // namespace

void RenderModule(vcModulePlayer* player, uint8_t* left, uint8_t* right, size_t stride,
                  uint32_t frames) {
    if (!left || !right) {
        AdvanceModule(player, uint64_t{frames} * 2);
        return;
    }
    int32_t mixLeft[kChunk];
    int32_t mixRight[kChunk];
    const int32_t gain = static_cast<int32_t>(player->masterGain);
    while (frames) {
        uint32_t chunkFrames = std::min(frames, kChunk / 2);
        uint32_t n = chunkFrames * 2;
        std::memset(mixLeft, 0, sizeof(int32_t) * n);
        std::memset(mixRight, 0, sizeof(int32_t) * n);
        for (uint32_t done = 0; done < n;) {
            uint32_t run = NextRun(player, n - done, true);
            for (vcModuleChannel& ch : player->channels) {
                if (ch.effectiveVolume)
                    RunVoice<true>(player, &ch, mixLeft + done, mixRight + done, run);
                else
                    RunVoice<false>(player, &ch, nullptr, nullptr, run);
            }
            FinishRun(player, mixLeft + done, mixRight + done, run);
            player->tickCounter += run;
            done += run;
        }
        for (uint32_t f = 0; f < chunkFrames; ++f) {
            PutBigEndian16(left, ((mixLeft[2 * f] + mixLeft[2 * f + 1]) * gain) >> 9);
            PutBigEndian16(right, ((mixRight[2 * f] + mixRight[2 * f + 1]) * gain) >> 9);
            left += stride;
            right += stride;
        }
        frames -= chunkFrames;
    }
}

uint32_t TakeModuleJump(vcModulePlayer* player) {
    return std::atomic_ref<uint32_t>(player->pendingJump).exchange(0, std::memory_order_acquire);
}

void ApplyModuleJump(vcModulePlayer* player, uint32_t jump) {
    // Position queries read these from other threads.
    std::atomic_ref<uint8_t>(player->songPosition).store(static_cast<uint8_t>(jump >> 8), std::memory_order_relaxed);
    std::atomic_ref<uint8_t>(player->row).store(static_cast<uint8_t>(jump), std::memory_order_relaxed);
}

void RenderModuleSamples(vcModulePlayer* player, uint8_t* buffer, uint32_t frames) {
    if (uint32_t jump = TakeModuleJump(player)) ApplyModuleJump(player, jump);
    RenderModuleFrames(player, buffer, frames);
}

void RenderModuleFrames(vcModulePlayer* player, uint8_t* buffer, uint32_t frames) {
    RenderModule(player, buffer, buffer ? buffer + 2 : nullptr, 4, frames);
}
