// Requester front ends of the display library: the routing between a
// requester adapter plugin and the built-in requesters. Until the adapter
// route exists every request goes to the built-in requesters. The start-up
// applet chooser and the final error report reach them through their seams.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "platform/requesters/requesters.h"

struct vcDisplay;
struct vcState;

// *choice (may be null): the chosen button, the last one 0. buttons: texts
// separated by "|", or null for one OK button. 0 or an error code.
vcErrorCode ShowSystemRequester(vcState* L, vcDisplay* display, const char* title, const char* body,
                                const char* buttons, int32_t icon, intptr_t context, int32_t* choice);
// One file to open (or several, or one to save, by mode); the result's
// texts belong to the caller when its ok flag is 1. 0 or an error code.
vcErrorCode ShowFileRequester(vcState* L, vcDisplay* display, const char* title, const char* pattern,
                              int32_t mode, const char* initialDirectory, const char* initialFile, intptr_t extra,
                              intptr_t context, vcFileChoice* result);

// Installs the front ends as the applet chooser of start-up and the system
// requester of error reports.
void InstallRequesterFrontEnds();
