// Text of the console commands: the arguments joined as the script sees them.
#pragma once

#include <string>

#include "core/errors/error_codes.h"

struct vcState;

// Joins the text forms of all arguments with one blank between them, each
// made by the script's global "tostring" so "__tostring" metamethods apply.
// 0 or the error of a call.
vcErrorCode JoinArgumentsText(vcState* L, std::string* out);
