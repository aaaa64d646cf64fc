/*
 * Reports that names need no conversion; both converters return null.
 */
#include "platform/host_encoding.h"

bool HostNamesNeedConversion() { return false; }

char* NameToSystem(const char* /*name*/) { return nullptr; }

char* NameFromSystem(const char* /*name*/) { return nullptr; }
