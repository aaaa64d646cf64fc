// Period, waveform and step arithmetic shared by the row reader and the
// per-tick effects.
#pragma once

#include <cstdint>

constexpr int MODULE_PERIOD_NOTES = 36;  // three octaves
constexpr int32_t MODULE_PERIOD_MIN = 113;
constexpr int32_t MODULE_PERIOD_MAX = 856;

// Rows are finetune 0..7, then -8..-1 (the stored finetune 0..15 indexes
// them directly); 856 is index 0 of row 0.
extern const int16_t kModulePeriods[16][MODULE_PERIOD_NOTES];
extern const uint8_t kModuleInvertSpeeds[16];
extern const uint8_t kModuleSine[32];

// Index of `period` in the finetune-0 row; a period that is not there counts
// as the last note.
int ModulePeriodIndex(int32_t period);
// The finetune row's period for the note `period` names.
int32_t ModuleTablePeriod(uint32_t finetune, int32_t period);
// Step in 1/16384 samples per internal sample; 0 for a period of 0 or below.
uint32_t ModulePeriodStep(int32_t period, uint32_t internalRate);
// Vibrato and tremolo value at `position` (0..63) for waveform 0 sine,
// 1 and 3 ramp, 2 square; E4y and E7y above 3 choose by their low two bits.
int32_t ModuleWaveValue(uint32_t waveform, uint32_t position);
