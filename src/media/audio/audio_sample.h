// Sample buffers: PCM data in one of six formats, in the form the outputs
// play directly. Samples made from script data hold 8-bit data unsigned and
// 16-bit data signed big-endian; a sound-loader plugin may also deliver
// signed 8-bit data or little-endian 16-bit data, which stay as delivered.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"
#include "platform/pcm_format.h"

struct vcAudioSample {
    uint8_t* data;  // owned (AllocHostMem)
    vcPcmFormat pcm;
    uint32_t frames;
    uint32_t format;  // 0..5
    uint32_t rate;    // Hz
};

// Value `index` (frame x channels + channel) of data in a format code, as a
// signed number of its own width; 16-bit data in the given byte order.
int32_t GetSampleValue(const uint8_t* data, uint32_t format, bool bigEndian, size_t index);
// The format code that channels, bits and flags describe; -1 for a bit
// count other than 8 or 16.
int32_t GetPcmFormatCode(const vcPcmFormat& pcm);

uint32_t IsAudioSampleBigEndian(const vcAudioSample* sample);

// Makes a record over `data` (frames of format 2..5) and takes the block
// over: 8-bit signed data becomes unsigned in place (formats 0 and 1),
// 16-bit data stays signed big-endian. 0 with *sample and *outFormat set,
// ERR_MEM (the caller keeps the block) or ERR_WRONGUSAGE for another format.
vcErrorCode CreateAudioSample(uint8_t* data, uint32_t frames, uint32_t rate, uint32_t format,
                              vcAudioSample** sample, uint32_t* outFormat);
// A new record with its own copy of the data; 0 or ERR_MEM.
vcErrorCode DuplicateAudioSample(const vcAudioSample* sample, vcAudioSample** copy);
// Frees the old data and takes the new block, frame count and rate over.
// The caller keeps the format: the format argument is not used.
void ReplaceAudioSampleData(vcAudioSample* sample, uint32_t format, uint8_t* data, uint32_t frames,
                            uint32_t rate);
// Frees the data, then the record; null is allowed.
void FreeAudioSample(vcAudioSample* sample);

// Reads a whole sound file into a new audio sample (the stream's frames as
// delivered). 0 or ERR_STREAMASSAMPLE, ERR_8OR16BITONLY, ERR_MEM or the
// open's error.
vcErrorCode DecodeSoundFile(const char* name, const char* loaders, const char* adapters, vcAudioSample** sample,
                            uint32_t* byteLength, uint32_t* rate, uint32_t* format, intptr_t* loader);
