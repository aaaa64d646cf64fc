// Where the script was when an error happened: the current function's name
// ("----" when unknown), its source name and the error line (-1 unknown).
#pragma once

#include <cstdint>

struct vcTracebackInfo {
    char currentFunctionName[128];
    char currentSourceName[1024];
    int32_t errorLine;
};

vcTracebackInfo* GetTracebackInfo();
// Name "----", line -1; the source name stays.
void ResetTracebackInfo();
// Back to the start-up state: name "----", source "?", line -1.
void InitTracebackInfo();
