// Calling a value from native code. This file holds the native-call path the
// data core needs (metamethods, finalisers); the interpreter module replaces
// call.cpp with the full machinery (script frames, hooks, error handler).
#pragma once

#include "core/vm/state.h"

// Calls the function at `func` with the values above it up to top; leaves
// `wanted` results (-1: all) from `func` on. Returns the pending error code of
// a command that returned one nobody handled, else 0.
vcErrorCode CallValue(vcState* L, vcValue* func, int wanted);
