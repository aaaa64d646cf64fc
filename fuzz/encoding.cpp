// Fuzzes the UTF-8 decoder, the counters, the converters, the case mapping
// and the comparisons with arbitrary bytes. Bounded functions get a buffer of
// exactly the input's size, so reading past its end is caught; the others get
// a NUL-terminated copy.
#include "core/text/encoding.h"
#include "core/runtime/memory.h"
#include "core/text/collation.h"
#include "core/text/encoding_case.h"
#include "core/text/encoding_convert.h"
#include "core/text/encoding_utf8.h"
#include "fuzz_check.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Checks the text functions without knowing the right output, by comparing results that must
// agree: steps taken against a count, a conversion against its reverse, a comparison against the
// same one with its sides swapped. The entry point gives Bounded the raw bytes with any NULs
// inside, Terminated a copy whose C string ends at the first NUL, and Compare two strings cut from
// the input.
void Bounded(const char* p, size_t n) {
    const char* end = p + n;
    for (size_t pos = 0; pos < n;) DecodeUtf8CharN(p, &pos, n);
    size_t steps = 0;
    for (const char* q = p; q < end; q = NextUtf8Char(q, end)) {
        uint32_t code;
        Check(DecodeUtf8Bounded(q, end, &code) > 0);
        ++steps;
    }
    Check(steps == CountUtf8CharsRange(p, end));
    for (const char* q = end; q > p;) {
        const char* prev = PrevUtf8Char(p, q);
        // Each step back must move at least one byte and stay inside the buffer, or this loop
        // would not end.
        Check(prev < q && prev >= p);
        q = prev;
    }
    Check(CountUtf8Chars(p, n) <= n);
    size_t count = 0;
    int ok = ValidateUtf8String(p, n, &count);
    int error = -1;
    size_t strict = CountUtf8StrictN(p, n, &error);
    // The error flag must be exactly 0 for valid text and 1 otherwise, and invalid text must count
    // as 0 characters.
    Check(error == !ok && strict == (ok ? count : 0));

    std::unique_ptr<char[]> out(new char[n + 1]);
    // Goes in as a pointer into the input and must come back pointing into the output, its
    // terminator included.
    const char* pos = p + n / 2;
    size_t len = Utf8ToLatin1Pos(p, out.get(), n, &pos);
    Check(len <= n && out[len] == '\0');
    Check(pos >= out.get() && pos <= out.get() + len);
    Check(CompareFoldedBytes(p, p, n) == 0);
    size_t half = n / 2;
    // An odd size gives unequal halves, 2 and 3 bytes for n = 5. Swapping the sides must negate
    // the exact result, not just its sign.
    int d = CompareFoldedRange(p, p + half, p + half, end);
    Check(d == -CompareFoldedRange(p + half, p, end, p + half));
}

void Terminated(const char* s, size_t n) {
    for (size_t pos = 0; s[pos];) DecodeUtf8Char(s, &pos);
    size_t len = std::strlen(s);
    // Asks for more characters than the string can hold, so the offset must stop at the
    // terminator.
    Check(GetUtf8Offset(s, static_cast<ptrdiff_t>(n) + 1) == len);
    int error;
    CountUtf8Strict(s, &error);

    char* utf8 = ConvertLatin1ToUtf8(s);
    Check(utf8 != nullptr);
    char* back = ConvertUtf8ToLatin1(utf8);
    // Holds for any bytes, since each one is a Latin-1 character and has a UTF-8 form.
    Check(back != nullptr && std::strcmp(back, s) == 0);
    FreeHostMem(back);
    FreeHostMem(utf8);
    const char* pos = s + len;
    char* latin = ConvertUtf8ToLatin1Pos(s, &pos);
    Check(latin != nullptr && pos == latin + std::strlen(latin));
    FreeHostMem(latin);
    FreeHostMem(ConvertEncodingDup(s, ENCODING_UTF8, ENCODING_ISO8859_1));

    std::string copy(s);
    LowerCaseUtf8(copy.data());
    // The mapping works in place, so a change in byte length would move the terminator.
    Check(std::strlen(copy.c_str()) == len);
    UpperCaseUtf8(copy.data());
    Check(std::strlen(copy.c_str()) == len);
}

void Compare(const char* a, const char* b) {
    Check(CompareFoldedUtf8(a, b) == -CompareFoldedUtf8(b, a));
    for (int caseSensitive = 0; caseSensitive <= 1; ++caseSensitive) {
        int d = CompareCollated(a, b, caseSensitive);
        Check(d == -CompareCollated(b, a, caseSensitive));
        Check(CompareCollated(a, a, caseSensitive) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<char[]> exact(new char[size ? size : 1]);
    if (size) std::memcpy(exact.get(), data, size);
    Bounded(exact.get(), size);

    std::string terminated(reinterpret_cast<const char*>(data), size);
    Terminated(terminated.c_str(), size);

    // Two strings split at the first NUL, or at the middle when there is none.
    size_t cut = terminated.find('\0');
    if (cut == std::string::npos) cut = size / 2;
    std::string a = terminated.substr(0, cut);
    // The byte at the cut goes to neither string: "abcd" without a NUL is cut at 2 and gives "ab"
    // and "d". Only empty input has the cut at its size.
    std::string b = terminated.substr(cut < size ? cut + 1 : cut);
    Compare(a.c_str(), b.c_str());
    return 0;
}
