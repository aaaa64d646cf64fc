// The tag lists of the REQUIRETAGS option: groups of a plugin name and
// tag=value pairs in square brackets, e.g. a[x=1] b[y='two words',z=true].
#pragma once

#include "core/errors/error_codes.h"

struct vcPluginOption;

// The tags of the first group whose name matches the start of pluginName
// (without regard to case), in order; null when no group matches. Values
// "true" and "false" become the numbers 1 and 0, a whole number literal a
// number, anything else a string. ERR_REQUIRETAGFMT for malformed text (up to
// the matching group), ERR_MEM. Free the list with FreePluginOptions.
vcErrorCode BuildRequireTags(const char* text, const char* pluginName, vcPluginOption** list);
