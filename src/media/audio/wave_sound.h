// Writing RIFF WAVE files from samples (reading is the WAVE sound reader).
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcAudioSample;

// The 44-byte header of `dataBytes` bytes of a sample format (0..5) at
// `rate` Hz; the RIFF size counts the data padded to a multiple of 4.
void MakeWaveHeader(uint32_t format, uint32_t rate, uint32_t dataBytes, uint8_t header[44]);
// Writes the sample as little-endian WAVE at `rate` Hz, the data padded
// with zero bytes to a multiple of 4. 0, ERR_WRITEFILE (name in the message
// buffer), ERR_WRITE, ERR_CLOSEFILE or ERR_MEM (then no file is touched).
vcErrorCode SaveWaveFile(const char* name, const vcAudioSample* sample, uint32_t rate);
