// Pictures written to files from ARGB arrays.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

// Writes width x height native 0xAARRGGBB words as a PNG file, RGBA with
// hasAlpha, else RGB. 0, or the writer's ERR_MEM, ERR_WRITEFILE or
// ERR_WRITE with the path in the message buffer.
vcErrorCode SavePNGFromARGB(const char* path, const uint32_t* argb, int32_t width, int32_t height, int hasAlpha);
