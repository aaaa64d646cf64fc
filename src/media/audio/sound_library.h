// The "sound" command library: samples (PCM sounds kept in memory), the
// audio channels and the device itself. The engine opens on the first
// command that needs sound; NOSOUND makes every sound command do nothing,
// and a device that failed to open does the same unless FORCESOUND (or
// ForceSound) asks for the error.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcAudioSample;
struct vcMusic;
struct vcState;

// Script format codes and how the engine's format codes map to them.
enum : int32_t {
    SCRIPTFMT_MONO8 = 0,
    SCRIPTFMT_MONO16 = 1,
    SCRIPTFMT_STEREO8 = 2,
    SCRIPTFMT_STEREO16 = 3,
};

// One sample, object type SAMPLE (2).
struct vcSample : vcObjectHeader {
    vcAudioSample* audio;
    uint32_t volume;      // 0..64, used when PlaySample gives none
    uint32_t pitch;       // Hz, the rate PlaySample uses when it gives none
    uint32_t format;      // 0..5
    uint32_t byteLength;  // frames x bytes per frame
    uint32_t panning;     // 0..255
    intptr_t loader;      // SOUNDLOADER_* or the plugin that read the file
};

struct vcSoundLibState {
    vcObjectList sampleList;
    vcObjectList musicList;
    uint32_t noSound;
    uint32_t forceSound;
    uint32_t audioOpen;
    uint32_t audioFailed;
    vcMusic* currentMusic;  // the music started last
    vcMusic* pausedMusic;   // the music paused last
};
vcSoundLibState* GetSoundLibState();

// The library's open function: commands, constants, the two object lists,
// the tag handlers, then the engine's locks (InitAudioGlobals).
vcErrorCode OpenSoundLibrary(vcState* L);

// Opening on demand. *ready says whether the command goes on; an error is
// returned only when opening failed and forceSound is set. Unless retry is
// given, a device that failed before is not tried again.
vcErrorCode OpenAudioOnDemand(vcState* L, bool retry, bool* ready);
// What a command that starts playing returns for the start's result: a
// device that cannot be opened then (ERR_OPENAUDIO) counts as the device
// failing to open, so the command and later ones are silent (0) unless
// sound is forced.
vcErrorCode PlaybackStartResult(vcErrorCode err);

// 0, ERR_FINDSAMPLE (the number as %d) or ERR_FINDARRAY for an automatic id.
vcErrorCode FindSampleById(vcObjectId id, vcSample** out);
// Unlinks the sample, stops its channels and frees it.
vcErrorCode FreeSampleById(vcState* L, vcObjectId id);
// Every sample, without stopping channels.
void FreeAllSamples(vcState* L);
// A new sample over an audio sample (taken over) with volume 64, panning
// 128 and the given pitch, linked under the number id (whose old sample it
// replaces) or an automatic id. 0 or ERR_MEM (the audio sample is freed).
vcErrorCode AddSample(vcState* L, int32_t number, int automatic, vcAudioSample* audio, uint32_t pitch,
                      intptr_t loader, vcSample** out);

// Shutdown: every video and every channel stopped (first), everything of
// the library freed and the engine closed (last).
int ShutdownAudio(vcState* L);
int FreeAllSoundObjects(vcState* L);

// Runtime attributes of the library: noSound (2), the start-up record (3),
// the sound handler flags (12, 13, 18, 23) and forceSound (33).
int SetSoundRuntimeAttr(void* context, uint32_t tag, uint32_t value);

// GetAttribute's sample queries, by query tag, on the sample named in the
// record. Query tags: 7 type, 8 duration, 9 pitch, 16 position, 24 frames,
// 30 playing, 31 loader.
enum : uint32_t {
    SOUNDQUERY_SAMPLETYPE = 7,
    SOUNDQUERY_SAMPLEDURATION = 8,
    SOUNDQUERY_SAMPLEPITCH = 9,
    SOUNDQUERY_SAMPLEPOSITION = 16,
    SOUNDQUERY_SAMPLEFRAMES = 24,
    SOUNDQUERY_SAMPLEPLAYING = 30,
    SOUNDQUERY_SAMPLELOADER = 31,
};
struct vcSoundAttrQuery {
    vcObjectId id;      // in
    int32_t count;      // out: 1 or 2 values, or 1 text
    double values[2];   // out
    const char* text;   // out: the loader name (ATTRLOADER)
};
// 1 when answered; 0 when the tag is not a sample query or the sample is
// not there (GetAttribute then reports ERR_FINDSAMPLE).
int GetSoundObjectAttr(uint32_t tag, vcSoundAttrQuery* query);
// The same as a tag get handler: the context is the vcSoundAttrQuery; the
// result word gets the first value.
int GetSoundRuntimeAttr(void* context, uint32_t tag, uint32_t* result);
// GetAttribute's attribute code (ATTRTYPE ... ATTRLOADER) as a sample query
// tag, 0 for an attribute samples do not answer.
uint32_t SampleQueryTag(int32_t attribute);

// The music queries, on the music named in the record (not there: not
// answered, and GetAttribute reports ERR_FINDMUSIC). Texts: the format name
// (ATTRFORMAT) and the loader name (ATTRLOADER).
enum : uint32_t {
    SOUNDQUERY_MUSICTYPE = 40,
    SOUNDQUERY_MUSICDURATION = 41,
    SOUNDQUERY_MUSICPOSITION = 42,
    SOUNDQUERY_MUSICPITCH = 43,
    SOUNDQUERY_MUSICFORMAT = 44,
    SOUNDQUERY_MUSICBITRATE = 45,
    SOUNDQUERY_MUSICCANSEEK = 46,
    SOUNDQUERY_MUSICSUBSONGS = 47,
    SOUNDQUERY_MUSICCURSUBSONG = 48,
    SOUNDQUERY_MUSICPLAYING = 49,
    SOUNDQUERY_MUSICPAUSED = 50,
    SOUNDQUERY_MUSICLOADER = 51,
};
// The attribute code as a music query tag, 0 for one musics do not answer.
uint32_t MusicQueryTag(int32_t attribute);
int GetMusicObjectAttr(uint32_t tag, vcSoundAttrQuery* query);

// Frame conversion between formats, for InsertSample and FillMusicBuffer.
// Mode 2 reads a caller-built source record (16-bit data big-endian).
struct vcFrameSource {
    const uint8_t* data;
    uint32_t format;  // 0..5
    uint32_t byteLength;
};
enum : uint32_t {
    CONVERTSOURCE_SAMPLE = 0,
    CONVERTSOURCE_SAMPLEFREE = 1,  // with options: "free" frees the sample afterwards
    CONVERTSOURCE_RECORD = 2,
};
// Copies frameCount frames into out (bits 8 or 16, 16-bit big-endian,
// 8-bit unsigned unless isSigned, 1 or 2 channels), looping or padding with
// silence. Options (table at optionsIndex, read when withOptions): "loop",
// "offset", "start", "end". 0, the find error, or ERR_SMPRANGE (nothing
// written) unless 0 <= offset and 0 <= start < end <= the source's frames.
vcErrorCode ConvertSampleFrames(vcState* L, int optionsIndex, uint32_t mode, vcObjectId id,
                                const vcFrameSource* record, uint8_t* out, uint32_t bits, uint32_t isSigned,
                                uint32_t channels, uint32_t frameCount, int withOptions);

