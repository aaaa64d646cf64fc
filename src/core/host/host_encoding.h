// Names between the program's encoding and the system's (always UTF-8).
// In UTF-8 mode nothing changes; in ISO 8859-1 mode names are converted.
#pragma once

// True in ISO 8859-1 mode, where names must be converted at the boundary.
bool HostNamesNeedConversion();
// New UTF-8 / ISO 8859-1 copies (AllocHostMem); null when memory is short.
char* NameToSystem(const char* name);
char* NameFromSystem(const char* name);
