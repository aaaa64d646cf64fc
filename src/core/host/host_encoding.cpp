/*
 * Converts names between ISO 8859-1 and UTF-8; the converters ignore the mode, so callers check
 * HostNamesNeedConversion first.
 */
#include "core/host/host_encoding.h"

#include "core/text/encoding.h"
#include "core/text/encoding_convert.h"

bool HostNamesNeedConversion() { return GetUtf8Mode() == 0; }

char* NameToSystem(const char* name) { return ConvertLatin1ToUtf8(name); }

char* NameFromSystem(const char* name) { return ConvertUtf8ToLatin1(name); }
