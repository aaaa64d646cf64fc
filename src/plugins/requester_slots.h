// vcRequesterBase: the built-in requesters (or the installed requester
// adapter) for plugins, on the main VM state, without a parent display.
#pragma once

#include <cstdint>

// Slot 0: the chosen button (buttons count from 1, the last one is 0);
// 0 also when the requester failed.
int32_t RequesterSystem(const char* title, const char* body, const char* buttons);
// Slots 1 and 2: 1 with the chosen file (directory and name joined) or
// directory in the buffer; 0 when cancelled, failed or too long.
int32_t RequesterFile(const char* title, char* buffer, int32_t size);
int32_t RequesterPath(const char* title, char* buffer, int32_t size);
