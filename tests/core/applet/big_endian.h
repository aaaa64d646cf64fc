// Words as applet containers store them: most significant byte first.
#pragma once

#include <cstdint>
#include <string>

inline std::string BE32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
