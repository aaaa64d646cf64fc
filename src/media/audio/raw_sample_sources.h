// Where a sample's raw data can come from besides a table: the script's
// open files and memory blocks. Both belong to their libraries (dos,
// memblock), which fill these readers when they open; without them there is
// no such object to find.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcRawSampleSources {
    // The file open for reading: its lookup error, or ERR_WRITEONLY.
    vcErrorCode (*findReadableFile)(vcObjectId id, void** file);
    // Reads at the file's position: the bytes read.
    size_t (*readFile)(void* file, uint8_t* data, size_t bytes);
    vcErrorCode (*findMemory)(vcObjectId id, void** block);
    // The block's bytes from offset, length long, or the code when they
    // reach outside it.
    vcErrorCode (*memoryRange)(void* block, int64_t offset, int64_t length, vcErrorCode code, const uint8_t** from);
};

vcRawSampleSources* GetRawSampleSources();
