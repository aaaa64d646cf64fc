// The ALSA PCM device of the built-in sound output: set-up, writes with
// volume scaling, and the "native" sound layer this platform lacks.
// libasound is bound at run time (the ALSA slot group).
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "platform/pcm_format.h"

struct _snd_pcm;

// Keeps libasound's own error lines off the console: the player reports a
// device that will not open in one warning of its own. Called before
// anything else of the library.
void QuietAlsaErrors();

// Sets the PCM up for interleaved frames of `format` at `rate` with a
// buffer of about `bufferUs` microseconds: 0, ERR_MEM, or ERR_ALSAPCM with
// the failing stage (1..8) as the message's number. Where libasound allows,
// the PCM reports room only once PcmWakeFrames of it are free.
vcErrorCode ConfigurePcm(_snd_pcm* pcm, const vcPcmFormat& format, uint32_t rate, uint32_t bufferUs,
                         uint32_t* bufferSize);
// Opens a PCM on `device` (null: the AUDIODEVICE setting), non-blocking,
// configured and prepared: 0 or an error code. A device that will not open
// gives ERR_OPENAUDIO; the first such failure of a run is reported in one
// warning on standard error.
vcErrorCode OpenPcm(const char* device, const vcPcmFormat& format, uint32_t rate, uint32_t bufferUs,
                    _snd_pcm** pcm, uint32_t* bufferSize);

// Scales `frames` frames of format code 0..5 into `out` by volume / 64
// (volume below 64): 16-bit values are taken in the byte order `flags`
// names and written back in it; 8-bit unsigned data scales around 128.
void ScalePcmFrames(uint8_t* out, const uint8_t* in, uint32_t frames, uint32_t volume, uint32_t format,
                    uint32_t flags);
// Volume 64 writes the data as it is; otherwise at most 96000 frames are
// scaled into the work buffer first. snd_pcm_writei's result.
long WritePcmFrames(_snd_pcm* pcm, const uint8_t* data, uint32_t frames, uint32_t volume, uint32_t format,
                    uint32_t flags, uint8_t* work);

// The "native" sound layer has nothing to offer on this platform.
vcErrorCode OpenNativeSound(const char* fileName);
void SeekNativeSound(void* handle, uint32_t frame);
uint32_t ReadNativeSound(void* handle, void* buffer, uint32_t frames);
void CloseNativeSound(void* handle);
