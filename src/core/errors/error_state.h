// The text and number of the next error message: a failing name or value
// goes into messageBuffer (the message's %s), the failing argument's index
// into errorArgument (its %d). Program-wide and unlocked: filled just before
// an error is reported, on the thread that reports it.
#pragma once

#include <cstdint>

constexpr int VC_MESSAGE_BUFFER_SIZE = 1024;

struct vcErrorState {
    char messageBuffer[VC_MESSAGE_BUFFER_SIZE];
    int32_t errorArgument;
};

vcErrorState* GetErrorState();
// Empties the buffer and sets the index to 0 (tests start fresh with it).
void ResetErrorState();

// Copies at most 1023 characters into messageBuffer and terminates it.
void SetErrorString(const char* text);
void SetErrorArgIndex(int32_t index);
