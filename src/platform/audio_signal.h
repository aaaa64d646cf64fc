// The sound driver's loop timers signal SIGRTMIN+1 with a token naming
// their channel as the value; the handler only hands the token to the main
// thread through the event pipe.
#pragma once

#include "core/errors/error_codes.h"

// Installs OnAudioTimerSignal: 0 or ERR_SIGNAL.
vcErrorCode InstallAudioTimerSignal();
// 1 when OnAudioTimerSignal takes SIGRTMIN+1 (a loop timer's signal would
// otherwise end the process).
int IsAudioTimerSignalInstalled();
