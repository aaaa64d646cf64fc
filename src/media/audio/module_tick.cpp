// One tick of the song: a row when the last one is over, then the effects
// that act on every tick.
#include <algorithm>

#include "media/audio/module_replay.h"
#include "media/audio/module_tables.h"

namespace {

int32_t HeldPeriod(int64_t period) {
    return static_cast<int32_t>(std::clamp<int64_t>(period, MODULE_PERIOD_MIN, MODULE_PERIOD_MAX));
}

// With glissando the pitch moves in notes: the first period of the
// finetune row that is not above the slid one.
int32_t GlissandoPeriod(uint32_t finetune, int32_t period) {
    const int16_t* row = kModulePeriods[finetune & 15];
    for (int i = 0; i < MODULE_PERIOD_NOTES; ++i)
        if (row[i] <= period) return row[i];
    return row[MODULE_PERIOD_NOTES - 1];
}

void SlideOrPorta(vcModuleChannel* ch, uint32_t rate) {
    int64_t period = ch->effectivePeriod;
    if (ch->slideDelta) {
        period += ch->slideDelta;
    } else if (period < ch->targetPeriod) {
        period = std::min<int64_t>(period + ch->portaSpeed, ch->targetPeriod);
    } else if (period > ch->targetPeriod) {
        period = std::max<int64_t>(period - ch->portaSpeed, ch->targetPeriod);
    }
    ch->period = ch->effectivePeriod = HeldPeriod(period);
    int32_t played = ch->glissandoInvert ? GlissandoPeriod(ch->finetune, ch->period) : ch->period;
    ch->step = ModulePeriodStep(played, rate);
}

void Arpeggio(vcModuleChannel* ch, uint32_t ticksLeft, uint32_t rate) {
    static const uint32_t kShift[3] = {0, 4, 0};  // ticks left mod 3: 0 none, 1 x, 2 y
    uint32_t mod = ticksLeft % 3;
    uint32_t offset = mod == 0 ? 0 : (ch->arpeggio >> kShift[mod]) & 15;
    if (ch->notePeriod == 0) {
        ch->step = 0;
        return;
    }
    int index = std::min(ModulePeriodIndex(ch->notePeriod) + int(offset), MODULE_PERIOD_NOTES - 1);
    ch->step = ModulePeriodStep(kModulePeriods[ch->finetune & 15][index], rate);
}

void Vibrato(vcModuleChannel* ch, uint32_t rate) {
    int32_t value = ModuleWaveValue(ch->vibratoWaveform, ch->vibratoPosition);
    ch->vibratoPosition = (ch->vibratoPosition + ch->vibratoActiveSpeed) & 63;
    ch->effectivePeriod = HeldPeriod(int64_t{ch->period} + ((value * int32_t(ch->vibratoDepth)) >> 7));
    ch->step = ModulePeriodStep(ch->effectivePeriod, rate);
}

void TickEffects(vcModuleChannel* ch, uint32_t ticksLeft, uint32_t rate) {
    // Pitch effects start on the tick after the row's (arpeggio never waits).
    if (ch->flags & CHANNELFLAG_SKIP_PITCH) {
        ch->flags &= ~CHANNELFLAG_SKIP_PITCH;
    } else if (ch->slideDelta || (ch->flags & CHANNELFLAG_TONE_PORTA)) {
        SlideOrPorta(ch, rate);
    } else if (ch->arpeggio) {
        Arpeggio(ch, ticksLeft, rate);
    } else if (ch->vibratoActiveSpeed) {
        Vibrato(ch, rate);
    }

    if (ch->volumeSlide) ch->volume = std::clamp(ch->volume + ch->volumeSlide, 0, 63);
    if (ch->tremoloActiveSpeed) {
        int32_t value = ModuleWaveValue(ch->tremoloWaveform, ch->tremoloPosition);
        ch->tremoloPosition = (ch->tremoloPosition + ch->tremoloActiveSpeed) & 63;
        ch->effectiveVolume =
            std::clamp(ch->volume + ((value * int32_t(ch->tremoloDepth)) >> 8), 0, 63);
    } else {
        ch->effectiveVolume = ch->volume;
    }

    // A counter set to y + 1 on the row fires on tick y of the row.
    if (ch->noteCutCounter) {
        if (ch->noteCutCounter == 1) ch->volume = ch->effectiveVolume = 0;
        --ch->noteCutCounter;
    }
    if (ch->delayCounter) {
        if (ch->delayCounter == 1) {
            ch->position = 0;
            ch->delayCounter = ch->retriggerInterval;
        } else {
            --ch->delayCounter;
        }
    }
}

}  // namespace

void ProcessModuleTick(vcModulePlayer* player, bool renders) {
    if (player->ticksLeft == 0) {
        bool readRow = player->patternDelay == 0;
        if (readRow)
            ReadModuleRow(player, renders);
        else
            --player->patternDelay;
        player->ticksLeft = player->speed;
        if (readRow) MoveModuleOn(player);
    }
    --player->ticksLeft;
    for (vcModuleChannel& ch : player->channels) TickEffects(&ch, player->ticksLeft, player->internalRate);
}
