// The argument readers that interpret text: UTF-8 strings, percentages and
// substrings.
#include <cstdlib>

#include "core/errors/error_state.h"
#include "core/text/encoding.h"
#include "core/text/encoding_utf8.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/errors.h"

const char* CheckStringArgUTF8(vcState* L, int index, size_t* length, int encoding,
                               size_t* byteLength) {
    size_t bytes = 0;
    const char* s = CheckLString(L, index, &bytes);
    // Both outputs hold the byte count first; with UTF-8, *length is replaced only after the whole
    // string has passed the strict count.
    if (length) *length = bytes;
    if (byteLength) *byteLength = bytes;
    if (encoding != ENCODING_UTF8) return s;
    int error = 0;
    size_t chars = CountUtf8StrictN(s, bytes, &error);
    if (error) {
        SetErrorArgIndex(index);
        RaiseError(L, ERR_INVALIDUTF8ARG);
    }
    if (length) *length = chars;
    return s;
}

double CheckPercentArg(vcState* L, int index, double reference, int allowAbove100,
                       int* fraction) {
    if (fraction) *fraction = 0;
    int type = GetValueType(L, index);
    if (type == VMT_NUMBER || type == VMT_NIL || type == VMT_NONE) return CheckNumber(L, index);
    if (type != VMT_STRING) {
        SetErrorArgIndex(index);
        RaiseError(L, ERR_STRORNUM);
    }
    // Set once here for the format errors below, which all concern this argument.
    SetErrorArgIndex(index);
    const char* s = GetString(L, index);
    char* end = nullptr;
    double value = std::strtod(s, &end);
    if (end == s) RaiseError(L, ERR_PERCENTFORMAT);
    // The range check below applies to percentages only, so "150" returns 150. The '%' must follow
    // the digits directly: "50 %" returns plain 50.
    if (*end != '%') return value;  // anything after a plain number is ignored
    if (value < 0 || (value > 100 && !allowAbove100)) RaiseError(L, ERR_PERCENTFORMAT);
    // "50%" of reference 200 gives 100; with reference 0 it gives 0.5 and sets *fraction, telling
    // the caller that scaling is still to be done.
    if (reference != 0) return value * reference / 100;
    if (fraction) *fraction = 1;
    return value / 100;
}

void PushSubString(vcState* L, const char* s, size_t start, size_t length, int encoding) {
    if (encoding == ENCODING_UTF8) {
        // The second offset is measured from the new start, so length counts characters after
        // start, not from the beginning of s.
        const char* from = s + GetUtf8Offset(s, static_cast<ptrdiff_t>(start));
        PushLString(L, from, GetUtf8Offset(from, static_cast<ptrdiff_t>(length)));
        return;
    }
    PushLString(L, s + start, length);
}
