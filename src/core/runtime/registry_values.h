// Named values of the VM registry that the runtime keeps for itself
// ("applet", "clargs", "script", ...).
#pragma once

struct vcState;

void SetRegistryNumber(vcState* L, const char* name, double value);
void SetRegistryString(vcState* L, const char* name, const char* value);  // null stores nil
void SetRegistryPointer(vcState* L, const char* name, void* value);       // a light userdata

// A number, or a string that converts to one; 0 otherwise.
double GetRegistryNumber(vcState* L, const char* name);
// The characters of a string; a number is converted and stored back as its
// string so the characters stay alive; null otherwise.
const char* GetRegistryString(vcState* L, const char* name);
// The data pointer of a light or full userdata, else null.
void* GetRegistryUserData(vcState* L, const char* name);
