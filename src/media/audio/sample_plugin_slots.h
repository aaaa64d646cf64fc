// Samples as plugins see them: the audio base's slots 0 and 1, which lend
// a sample's data, and the descriptor sample savers get.
#pragma once

#include <cstdint>

#include "core/abi/vcplugin.h"

struct vcSample;

// The descriptor of a sample over `data` (its own bytes or a copy).
void FillSampleDescriptor(const vcSample* sample, const uint8_t* data, vcSampleDescriptor* out);
// Slot 0: the data of a sample that exists and does not play, a copy unless
// borrowed; the handle, or null.
void* ObtainSample(const vcPluginObjectId* id, int32_t borrow, intptr_t unused, vcSampleDescriptor* out);
// Slot 1: ends the loan; a copy goes back into the sample it came from.
void ReleaseSample(void* handle);
