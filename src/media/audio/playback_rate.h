// The one test of a rate before anything plays at it: samples, file
// musics and video soundtracks ask it before a device is opened or a
// buffer is sized from the rate, and the commands that store a rate
// (SetPitch, CreateSample, MixSample, CreateMusic) before they store it.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

// The lowest rate a sound plays at.
constexpr uint32_t LOWEST_PLAYBACK_RATE = 256;
// Above this no ALSA device or rate converter takes the data.
constexpr uint32_t HIGHEST_PLAYBACK_RATE = 768000;

// 0, ERR_LOWFREQ below the lowest rate, or ERR_ALSAPCM (its number the
// device's rate stage, as a device that refuses the rate reports) above
// the highest.
vcErrorCode CheckPlaybackRate(uint64_t rate);
// The same test of a rate a script gives as a number, before it is stored
// (NaN counts as too low; a fraction is cut).
vcErrorCode CheckScriptRate(double rate);
