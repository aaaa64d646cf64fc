/*
 * Keeps one traceback record for the whole process and hands out its address, so callers read and
 * write the shared object directly.
 */
#include "core/errors/traceback_info.h"

#include "core/text/strings_bounded.h"

namespace {

vcTracebackInfo MakeInitial() {
    vcTracebackInfo info{};
    CopyStringBounded(info.currentFunctionName, sizeof info.currentFunctionName, "----");
    CopyStringBounded(info.currentSourceName, sizeof info.currentSourceName, "?");
    info.errorLine = -1;
    return info;
}

vcTracebackInfo tracebackInfo = MakeInitial();

}  // namespace

vcTracebackInfo* GetTracebackInfo() { return &tracebackInfo; }

void ResetTracebackInfo() {
    CopyStringBounded(tracebackInfo.currentFunctionName, sizeof tracebackInfo.currentFunctionName, "----");
    tracebackInfo.errorLine = -1;
}

// Assigns over the same object, so pointers from GetTracebackInfo stay valid.
void InitTracebackInfo() { tracebackInfo = MakeInitial(); }
