// The sound driver's loop timers signal SIGRTMIN+1 with their channel as
// the value; the handler only hands the channel to the main thread through
// the event pipe.
#pragma once

#include "core/errors/error_codes.h"

// Installs OnAudioTimerSignal: 0 or ERR_SIGNAL.
vcErrorCode InstallAudioTimerSignal();
