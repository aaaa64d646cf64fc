// The "display" command library: displays, menus, monitors and modes.
#pragma once

#include "core/errors/error_codes.h"

struct vcState;

// Creates displayListLock (ERR_SEMAPHORE: nothing registered), registers the
// commands, the constants and the object lists of displays and menus.
vcErrorCode OpenDisplayLibrary(vcState* L);
// Shutdown clean-up: every display, its window and the menus.
void FreeDisplayLibraryObjects(vcState* L);
