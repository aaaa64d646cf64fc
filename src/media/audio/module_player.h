// Protracker "M.K." module player: four channels rendered as signed 16-bit
// big-endian stereo, left first. It runs at twice the output rate and
// averages each pair of internal samples into one output frame; positions
// are fixed point in 1/16384 samples. Rendering never allocates: the player
// record, its decoded patterns and the module data hold everything.
//
// The record is plain data. A copy of the record (sizeof, without the
// patterns behind it) is a second player over the same patterns and module
// data; the output driver renders ahead with such a copy while the original
// follows what is heard through null renders.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int MODULE_CHANNELS = 4;
constexpr int MODULE_SAMPLES = 31;
constexpr int MODULE_ROWS = 64;
constexpr int MODULE_ORDERS = 128;
constexpr size_t MODULE_HEADER_SIZE = 1084;
constexpr size_t MODULE_PATTERN_SIZE = 1024;  // 64 rows x 4 channels x 4 bytes
constexpr int MODULE_FRACTION_BITS = 14;      // positions and steps: x 16384

// Player flags.
constexpr uint32_t MODULEFLAG_FILTER_ALLOWED = 4;  // E0x may switch the filter

// Channel flags.
constexpr uint32_t CHANNELFLAG_SKIP_PITCH = 1;  // no pitch effects on this tick
constexpr uint32_t CHANNELFLAG_TONE_PORTA = 2;

struct vcModuleSample {
    char name[22];
    uint8_t* data;  // into the module; EFx inverts bytes in place
    // In 1/16384 samples. The loop lies inside the sample: a loop of at most
    // two samples means the sample plays once.
    uint32_t length;
    uint32_t loopStart;
    uint32_t loopLength;
    uint32_t loopEnd;
    uint32_t finetune;  // 0..15: 0..7 up, 8..15 = -8..-1
    uint32_t volume;    // as stored, 0..64 (played at most 63)
};

struct vcModuleChannel {
    uint32_t sample;      // current sample, 0 = none (silent)
    uint32_t lastSample;  // last sample number given
    // 1/16384 samples, -1 = silent. 64 bits: the last byte of a long sample
    // plus a large step passes 2^31.
    int64_t position;
    int32_t period;
    uint32_t step;          // 1/16384 samples per internal sample
    int64_t sampleOffset;   // 9xx, 1/16384 samples
    int32_t slideDelta;
    int32_t volume;         // 0..63
    int32_t savedVolume;
    int32_t effectiveVolume;  // after tremolo and note cut
    int32_t volumeSlide;
    uint32_t panning;       // 0 right .. 255 left
    uint32_t finetune;
    uint32_t flags;         // CHANNELFLAG_*
    uint32_t portaSpeed;
    int32_t targetPeriod;
    int32_t effectivePeriod;
    uint32_t retriggerInterval;
    uint32_t noteCutCounter;
    uint32_t delayCounter;  // note delay and retrigger
    uint32_t arpeggio;
    int32_t notePeriod;     // base of arpeggio
    uint32_t vibratoSpeed;
    uint32_t vibratoDepth;
    uint32_t vibratoActiveSpeed;
    uint32_t vibratoPosition;
    uint32_t tremoloSpeed;
    uint32_t tremoloDepth;  // x 2
    uint32_t tremoloActiveSpeed;
    uint32_t tremoloPosition;
    uint32_t vibratoWaveform;
    uint32_t tremoloWaveform;
    uint32_t glissandoInvert;  // E3y: y; EFy: 16 y
    uint32_t invertCounter;
    uint32_t invertPosition;
    uint32_t pendingSample;  // switched to at the loop end
    uint32_t loopRow;
    uint32_t loopCount;
    uint32_t loopState;  // 0 none, 1 start row set, 2 looping
};

struct vcModuleNote {
    int16_t period;
    uint32_t sample;  // 0..255; only 1..31 name a sample
    uint8_t effect;
    uint8_t x;      // parameter high nibble
    uint8_t y;      // parameter low nibble
    uint8_t param;
};

struct vcModulePlayer {
    char title[20];
    uint16_t patternCount;
    uint16_t songLength;  // at most 128
    // Slot 0 stays empty (length 0), so a channel without a sample is silent.
    vcModuleSample samples[MODULE_SAMPLES + 1];
    vcModuleChannel channels[MODULE_CHANNELS];
    vcModuleNote* patterns;  // pattern p, row r, channel c at (p * 64 + r) * 4 + c
    uint8_t orders[MODULE_ORDERS];
    uint32_t flags;          // MODULEFLAG_*
    uint32_t internalRate;   // 2 x output rate
    uint32_t masterGain;     // 256 = unity
    uint8_t songPosition;
    uint8_t row;
    uint8_t speed;  // ticks per row
    uint8_t tempo;  // BPM
    uint32_t tickLength;   // internal samples per tick
    uint32_t tickCounter;
    uint8_t ticksLeft;
    uint8_t patternDelay;
    uint8_t breakRow;
    uint8_t filterOn;
    float filterA;
    float filterB;
    // Per side (left, right): previous input, previous output of the first
    // and of the second section.
    float filterState[2][3];
    uint8_t* moduleData;  // owned by the player's owner
    size_t moduleSize;
    // A jump AccessModulePosition asked for (any thread), set and taken as
    // one word: 0 none, else MODULE_JUMP | position << 8 | row.
    uint32_t pendingJump;
    // B, D and E6 of the row just read, applied as the song moves on.
    uint8_t jumpFlags;     // 1 break to the next position, 2 jump to jumpPosition
    uint8_t jumpPosition;
    uint8_t loopJump;      // 1: the next row is loopJumpRow at this position
    uint8_t loopJumpRow;
};

// With a null player: the bytes a player needs (record plus decoded
// patterns), 0 for a module too short for its patterns. With a player
// (that many bytes): 1 after initialising it, 0 for a module too short (the
// player is then untouched). The module data must outlive the player.
size_t InitModulePlayer(vcModulePlayer* player, uint8_t* data, size_t size, uint32_t outputRate);

constexpr uint32_t MODULE_JUMP = 0x10000;

// The pending jump word, left empty (0: none); any thread.
uint32_t TakeModuleJump(vcModulePlayer* player);
// The player goes to the jump word's position and row.
void ApplyModuleJump(vcModulePlayer* player, uint32_t jump);

// Takes and applies a pending jump, then renders like RenderModuleFrames.
void RenderModuleSamples(vcModulePlayer* player, uint8_t* buffer, uint32_t frames);
// Renders `frames` frames of signed 16-bit big-endian stereo into `buffer`
// (4 bytes a frame), leaving a pending jump where it is. A null buffer
// advances the player by the same time without writing anything, module
// data included.
void RenderModuleFrames(vcModulePlayer* player, uint8_t* buffer, uint32_t frames);

// Renders `frames` frames: one big-endian 16-bit value per side a frame,
// each side's pointer advancing by `stride` bytes. Null pointers advance only.
void RenderModule(vcModulePlayer* player, uint8_t* left, uint8_t* right, size_t stride,
                  uint32_t frames);

// what 0: jump to song position `value` (row 0) before the next render; a
// position outside the song goes to 0. what 1: the row, what 2: the song
// position. Other values: -1. The engine answers -1 itself when no channel
// plays the module.
int32_t AccessModulePosition(vcModulePlayer* player, int32_t what, int32_t value);

// 1 when a music of this kind is a module (kind 2), else 0.
int IsModuleMusic(uint32_t musicKind);
