// The string library: its open function and ToString.
#pragma once

#include "core/errors/error_codes.h"

struct vcState;

vcErrorCode OpenStringLibrary(vcState* L);

// ToString: the text form of the value at index pushed on the stack (a
// "__tostring" metamethod's result when the value has one).
void PushValueText(vcState* L, int index);
int CmdToString(vcState* L);
