/*
 * Holds the one program-wide error state, which the setters fill and the message code reads.
 */
#include "core/errors/error_state.h"

#include "core/text/strings_bounded.h"

namespace {
vcErrorState errorState;
}

vcErrorState* GetErrorState() { return &errorState; }

// Assigning a fresh value clears the whole buffer, not just its first byte.
void ResetErrorState() { errorState = vcErrorState{}; }

void SetErrorString(const char* text) {
    // Null text empties the buffer, so no earlier name remains.
    CopyStringBounded(errorState.messageBuffer, sizeof errorState.messageBuffer, text ? text : "");
}

void SetErrorArgIndex(int32_t index) { errorState.errorArgument = index; }
