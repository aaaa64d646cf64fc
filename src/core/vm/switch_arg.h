// Switch arguments of commands: True or a number other than 0 turns a
// switch on.
#pragma once

struct vcState;

// Never raises: any other value reads as a number (nil and strings that are
// no number give 0).
bool ArgIsTrue(vcState* L, int index);
