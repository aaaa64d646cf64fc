#pragma once

// Copies a "|"-separated list into a new block of NUL-ended names followed
// by an empty name; null when out of memory. Free with FreeHostMem.
char* SplitBarList(const char* text);
