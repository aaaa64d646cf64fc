// Reading a row: notes, samples and the effects that act when a row is read;
// then moving on to the next row.
#include <algorithm>
#include <atomic>
#include <limits>

#include "media/audio/module_replay.h"
#include "media/audio/module_tables.h"

namespace {

constexpr int64_t kFixedOne = int64_t{1} << MODULE_FRACTION_BITS;
// These are bits of jumpFlags, so one row can set both: MoveModuleOn then takes the position from
// B and the row from D.
constexpr uint8_t kJumpNextPosition = 1;
constexpr uint8_t kJumpToPosition = 2;

// A volume slide's delta: x up when the parameter has a high nibble, else y down.
int32_t VolumeSlideDelta(const vcModuleNote& note) {
    // When both nibbles are set the upward slide wins: 0x48 gives +4, 0x08 gives -8.
    return note.param > 15 ? int32_t{note.x} : -int32_t{note.y};
}

// Fine slides have no bounds; the period only saturates instead of wrapping.
int32_t SlidePeriod(int32_t period, int32_t delta) {
    int64_t v = int64_t{period} + delta;
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                     std::numeric_limits<int32_t>::max()));
}

// Equal periods leave a tone portamento nothing to glide to and take out any vibrato displacement.
// The step is set here as well, because a tick without a pitch effect leaves it alone.
void SetPlayedPeriod(vcModuleChannel* ch, int32_t period, uint32_t internalRate) {
    ch->period = ch->targetPeriod = ch->effectivePeriod = period;
    ch->step = ModulePeriodStep(period, internalRate);
}

// EFx: steps through the loop inverting one byte at a time, at a speed
// from the invert table.
void InvertLoop(vcModulePlayer* player, vcModuleChannel* ch, bool renders) {
    // E3 and EF share this field and each overwrites all of it, so an E3 ends the inversion. This
    // runs before Effect, so an EFx counts from the next row on.
    uint32_t speed = ch->glissandoInvert >> 4;
    if (speed == 0) return;
    ch->invertCounter += kModuleInvertSpeeds[speed & 15];
    if (ch->invertCounter & 7) return;
    ch->invertCounter = 0;
    const vcModuleSample& sample = player->samples[ch->sample];
    if (++ch->invertPosition > (sample.loopLength >> MODULE_FRACTION_BITS)) ch->invertPosition = 0;
    if (sample.loopStart == 0) return;
    uint32_t at = (sample.loopStart >> MODULE_FRACTION_BITS) + ch->invertPosition;
    if (at >= (sample.length >> MODULE_FRACTION_BITS)) return;  // only bytes of the sample
    if (renders) sample.data[at] = static_cast<uint8_t>(~sample.data[at]);
    // The position moves on by the invert position (a plain count, so less
    // than one sample); a silent channel stays silent.
    if (ch->position >= 0) {
        ch->position += ch->invertPosition;
        // A later 900 with a note starts from this stored offset.
        ch->sampleOffset = ch->position;
    }
}

// E60 marks the row and E6y jumps back to it y times. With E62 the first pass sets the count to 2,
// lowers it to 1 and jumps; the second lowers it to 0 and jumps; the third finds 0, returns to
// state 0 and goes on, so the section plays three times. State 2 keeps an E60 met on the way from
// marking again.
void PatternLoop(vcModulePlayer* player, vcModuleChannel* ch, uint32_t y) {
    if (y == 0) {
        if (ch->loopState == 0) {
            ch->loopRow = player->row;
            ch->loopState = 1;
        }
        return;
    }
    if (ch->loopState != 2) ch->loopCount = y;
    ch->loopState = 2;
    if (ch->loopCount == 0) {
        ch->loopState = 0;
        return;
    }
    --ch->loopCount;
    player->loopJump = 1;
    player->loopJumpRow = static_cast<uint8_t>(ch->loopRow);
}

void ExtendedEffect(vcModulePlayer* player, vcModuleChannel* ch, const vcModuleNote& note,
                    int64_t positionBefore) {
    uint32_t y = note.y;
    uint32_t rate = player->internalRate;
    switch (note.x) {
    case 0x0:
        // Bit 0 works in reverse: E00 turns the filter on, E01 turns it off.
        if (player->flags & MODULEFLAG_FILTER_ALLOWED) player->filterOn = 1 - (y & 1);
        break;
    case 0x1:
    case 0x2: {
        int32_t delta = note.x == 0x1 ? -int32_t(y) : int32_t(y);
        SetPlayedPeriod(ch, SlidePeriod(ch->period, delta), rate);
        break;
    }
    case 0x3: ch->glissandoInvert = y; break;
    case 0x4: ch->vibratoWaveform = y; break;
    case 0x5:
        if (note.period) {
            ch->finetune = y;
            SetPlayedPeriod(ch, ModuleTablePeriod(y, note.period), rate);
            ch->position = 0;
        }
        break;
    case 0x6: PatternLoop(player, ch, y); break;
    case 0x7: ch->tremoloWaveform = y; break;
    case 0x9:
        // TickEffects reloads the counter from the interval each time it fires: E93 at speed 7
        // starts the sample again on ticks 3 and 6.
        ch->retriggerInterval = y;
        ch->delayCounter = y + 1;
        ch->position = 0;
        break;
    case 0xA: ch->volume = std::min<int32_t>(ch->volume + y, 63); break;
    case 0xB: ch->volume = std::max<int32_t>(ch->volume - y, 0); break;
    case 0xC: ch->noteCutCounter = y + 1; break;
    case 0xD:
        // The note starts when the counter runs out; until then whatever
        // played goes on.
        if (note.period) {
            // ReadChannelNote has already set the position to 0, so the old one is put back. It
            // also cleared retriggerInterval, so the counter fires just once.
            ch->delayCounter = y + 1;
            ch->position = positionBefore;
        }
        break;
    // The row is held for y more rounds of ticks without being read again: EE2 at speed 6 lasts 18
    // ticks.
    case 0xE: player->patternDelay = static_cast<uint8_t>(y); break;
    case 0xF: ch->glissandoInvert = 16 * y; break;
    default: break;  // E8
    }
}

void Effect(vcModulePlayer* player, vcModuleChannel* ch, const vcModuleNote& note,
            int64_t positionBefore) {
    uint32_t p = note.param;
    switch (note.effect) {
    case 0x0:
        if (p) ch->arpeggio = p;
        break;
    case 0x1:
    case 0x2:
        // A smaller period is a higher pitch, so effect 1 subtracts. The skip flag uses up the
        // row's first tick: 104 at speed 6 slides five times, by -20 in all unless the period
        // limits stop it.
        ch->slideDelta = note.effect == 0x1 ? -int32_t(p) : int32_t(p);
        ch->flags |= CHANNELFLAG_SKIP_PITCH;
        break;
    case 0x3:
    case 0x5:
        if (note.effect == 0x3) {
            if (p) ch->portaSpeed = p;
        } else {
            // The parameter of effect 5 is the volume slide, so the glide goes on at the
            // remembered portaSpeed.
            ch->volumeSlide = VolumeSlideDelta(note);
        }
        if (note.period) ch->targetPeriod = ModuleTablePeriod(ch->finetune, note.period);
        if (ch->portaSpeed) ch->flags |= CHANNELFLAG_SKIP_PITCH | CHANNELFLAG_TONE_PORTA;
        break;
    case 0x4:
        if (note.y) ch->vibratoDepth = note.y;
        if (note.x) ch->vibratoSpeed = note.x;
        ch->vibratoActiveSpeed = ch->vibratoSpeed;
        ch->flags |= CHANNELFLAG_SKIP_PITCH;
        break;
    case 0x6:
        ch->volumeSlide = VolumeSlideDelta(note);
        ch->vibratoActiveSpeed = ch->vibratoSpeed;
        ch->flags |= CHANNELFLAG_SKIP_PITCH;
        break;
    case 0x7:
        // The doubling matches the shift by 8 in TickEffects, where vibrato shifts by 7.
        if (note.y) ch->tremoloDepth = 2 * note.y;
        if (note.x) ch->tremoloSpeed = note.x;
        ch->tremoloActiveSpeed = ch->tremoloSpeed;
        break;
    case 0x9:
        if (note.period) {
            // The parameter counts blocks of 256 samples: 902 starts at sample 512. 900 uses the
            // last offset again.
            if (p) ch->sampleOffset = int64_t{p} * 256 * kFixedOne;
            ch->position = ch->sampleOffset;
        }
        break;
    case 0xA: ch->volumeSlide = VolumeSlideDelta(note); break;
    case 0xB:
        player->jumpFlags |= kJumpToPosition;
        player->jumpPosition = static_cast<uint8_t>(p);
        break;
    case 0xC: ch->volume = ch->effectiveVolume = std::min<int32_t>(p, 63); break;
    case 0xD: {
        // The nibbles are decimal digits: 0x32 means row 32, not 50. A row out of range leaves
        // breakRow as it was.
        uint32_t row = 10 * note.x + note.y;
        if (row < MODULE_ROWS) player->breakRow = static_cast<uint8_t>(row);
        player->jumpFlags |= kJumpNextPosition;
        break;
    }
    case 0xE: ExtendedEffect(player, ch, note, positionBefore); break;
    case 0xF:
        // F00 changes nothing; ProcessModuleTick loads ticksLeft from the speed and decrements it
        // at once, so the speed must be at least 1.
        if (p >= 1 && p <= 31) {
            player->speed = static_cast<uint8_t>(p);
        } else if (p >= 32) {
            player->tempo = static_cast<uint8_t>(p);
            // A beat has 24 ticks: tempo 125 at an internal rate of 88200 gives 88200 * 60 / 3000
            // = 1764 samples a tick.
            player->tickLength =
                static_cast<uint32_t>(uint64_t{player->internalRate} * 60 / (p * 24));
        }
        break;
    default: break;  // 8
    }
}

void ReadChannelNote(vcModulePlayer* player, vcModuleChannel* ch, const vcModuleNote& note,
                     bool renders) {
    int64_t positionBefore = ch->position;
    uint8_t effect = note.effect;

    // A note without a sample number plays the last one at the channel's
    // volume when its effect leaves the volume alone.
    uint32_t sample = 0;
    bool keepVolume = false;
    if (note.sample) {
        ch->lastSample = note.sample;
        sample = note.sample;
    } else if (note.period && (effect == 0x0 || effect == 0xC || effect == 0xF)) {
        sample = ch->lastSample;
        keepVolume = true;
        ch->savedVolume = ch->volume;
    }

    // This must come before vibratoActiveSpeed is cleared, which tells whether the last row left a
    // vibrato displacement in effectivePeriod.
    if ((note.period && effect != 0x3) ||
        (!note.period && ch->vibratoActiveSpeed && effect != 0x4 && effect != 0x6))
        ch->effectivePeriod = ch->period;
    // These last for one row and Effect sets them again; speeds and depths are kept for later rows
    // with a zero parameter.
    ch->vibratoActiveSpeed = ch->tremoloActiveSpeed = 0;
    ch->volumeSlide = 0;
    ch->slideDelta = 0;
    ch->arpeggio = 0;
    ch->flags &= ~CHANNELFLAG_TONE_PORTA;
    ch->delayCounter = 0;
    ch->retriggerInterval = 0;

    if (sample >= 1 && sample <= MODULE_SAMPLES) {
        const vcModuleSample& s = player->samples[sample];
        if (note.period) {
            ch->sample = sample;
            ch->pendingSample = 0;
        } else {
            // Without a note the playing sample goes on, and RunVoice changes over when its loop
            // wraps.
            ch->pendingSample = sample;
        }
        ch->volume = keepVolume ? ch->savedVolume : std::min<int32_t>(s.volume, 63);
        ch->effectiveVolume = ch->volume;
        if (note.period) {
            ch->finetune = s.finetune;
            ch->position = 0;
        }
    }

    if (note.period) {
        ch->notePeriod = note.period;
        ch->vibratoPosition = ch->tremoloPosition = 0;
        // Effects 3 and 5 keep the current pitch; Effect makes the note their target instead.
        if (effect != 0x3 && effect != 0x5) {
            SetPlayedPeriod(ch, ModuleTablePeriod(ch->finetune, note.period), player->internalRate);
            ch->position = 0;
        }
    }

    InvertLoop(player, ch, renders);
    Effect(player, ch, note, positionBefore);
}

}  // namespace

void ReadModuleRow(vcModulePlayer* player, bool renders) {
    size_t pattern = player->orders[player->songPosition];
    const vcModuleNote* notes =
        player->patterns + (pattern * MODULE_ROWS + player->row) * MODULE_CHANNELS;
    // Channels run in order, so for player-wide settings such as speed or tempo the last channel
    // to set one wins.
    for (int c = 0; c < MODULE_CHANNELS; ++c)
        ReadChannelNote(player, &player->channels[c], notes[c], renders);
}

// This runs before the row's ticks, so songPosition and row already name the next row while the
// current one sounds.
void MoveModuleOn(vcModulePlayer* player) {
    uint32_t position = player->songPosition;
    uint32_t row;
    if (player->jumpFlags) {
        if (player->jumpFlags & kJumpToPosition)
            position = player->jumpPosition;
        else
            ++position;
        // B or D overrides a pattern loop; without a D the row is 0, since breakRow is cleared
        // after each move.
        row = player->breakRow;
    } else if (player->loopJump) {
        row = player->loopJumpRow;
    } else {
        row = player->row + 1u;
        if (row == MODULE_ROWS) {
            row = 0;
            ++position;
        }
    }
    // Modules never end: past the last position (or a jump beyond it) the
    // song goes on at position 0.
    if (position >= player->songLength) position = 0;
    player->jumpFlags = 0;
    player->loopJump = 0;
    player->breakRow = 0;
    // Position queries read these from other threads.
    std::atomic_ref<uint8_t>(player->songPosition).store(static_cast<uint8_t>(position),
                                                         std::memory_order_relaxed);
    std::atomic_ref<uint8_t>(player->row).store(static_cast<uint8_t>(row),
                                                std::memory_order_relaxed);
}
