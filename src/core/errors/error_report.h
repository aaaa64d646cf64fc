// Error reports: the message of a code with its script position, and the
// final error requester.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"

struct vcState;

// Where the script is, from the traceback layer. Null members keep the
// defaults: no function found, the recorded source name and error line.
struct vcScriptPositionServices {
    // Records the current function's name; 0 when no function runs.
    int (*findCurrentFunctionName)(vcState* state);
    const char* (*currentSourceName)(vcState* state);
    int32_t (*currentSourceLine)(vcState* state);
};
void SetScriptPositionServices(const vcScriptPositionServices* services);
int FindScriptFunctionName(vcState* state);

// The system requester (requester adapter, GTK or console): returns the
// chosen button. Default: the text on standard error, result 1.
using vcErrorRequesterFn = int (*)(vcState* state, const char* title, const char* text, int icon);
void SetErrorRequester(vcErrorRequesterFn requester);

// FormatErrorMessage into buffer; with the out pointers the current source
// name and line while script positions are valid, else null and 0.
char* GetErrorDetails(vcState* state, vcErrorCode code, char* buffer, size_t size,
                      const char** sourceName, int32_t* line);

// Shows `text` titled "VellacortPlayer"; unless raw, followed by the file,
// line and function while script positions are valid. At most 1023 bytes.
int ShowErrorRequester(vcState* state, const char* text, int raw, int icon);
