// Case-insensitive search in byte strings: the string commands' search
// without regard to case.
#pragma once

#include <cstddef>

// The first occurrence of the needle in the haystack ignoring case, or null,
// with *matchEnd (when not null) set to the end of the occurrence (in UTF-8
// mode a letter may take another number of bytes in the haystack than in the
// needle). Characters are lower-cased per character: UnicodeToLower and case
// folding in UTF-8 mode (encoding 1), ToLowerLatin1 per byte otherwise. An
// empty needle is never found.
const char* FindSubStringEnd(const char* haystack, const char* needle, size_t haystackLength,
                             size_t needleLength, int encoding, const char** matchEnd);
// The end of the needle's occurrence when it starts exactly at p, or null.
const char* MatchNoCaseAt(const char* p, const char* end, const char* needle, size_t needleLength, int encoding);
