/*
 * Answers class and case questions about a code point from sorted range tables. A lookup picks a
 * table by id, bisects to the one row whose span holds the code point, then checks the row's step
 * to see whether it is really a member. Some classes join several tables or add code points by
 * hand, because the tables leave out members that overlap with other classes.
 */
#include "core/text/encoding_unicode.h"

#include "core/text/unicode_tables.h"

namespace {

// Bisection for the one row whose span holds c; rows are disjoint.
template <typename Row>
const Row* FindRow(const Row* rows, size_t count, uint32_t c) {
    size_t lo = 0, hi = count;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (c < rows[mid].first) {
            hi = mid;
        } else if (c > rows[mid].last) {
            lo = mid + 1;
        } else {
            return &rows[mid];
        }
    }
    return nullptr;
}

template <typename Row>
bool OnStep(const Row* row, uint32_t c) {
    // Rows may skip code points: first 0x100 with step 2 covers 0x100, 0x102 and so on, but not
    // 0x101. Step 0 is handled apart, as the remainder would divide by zero.
    return row->step == 0 ? c == row->first : (c - row->first) % row->step == 0;
}

int InTable(vcUnicodeTableId id, uint32_t c) {
    vcUnicodeTable t = GetUnicodeTable(id);
    const vcUnicodeRange* row = FindRow(t.rows, t.count, c);
    return row && OnStep(row, c) ? 1 : 0;
}

uint32_t MapCase(vcUnicodeCaseTableId id, uint32_t c) {
    vcUnicodeCaseTable t = GetUnicodeCaseTable(id);
    const vcUnicodeCaseRange* row = FindRow(t.rows, t.count, c);
    // The addition wraps modulo 2^32, so a mapping can also go down: 0x61 plus 0xFFFFFFE0 is 0x41.
    return row && OnStep(row, c) ? c + row->delta : c;
}

}  // namespace

int IsUnicodeAlpha(uint32_t c) { return InTable(UNICODE_TABLE_ALPHA, c); }
int IsUnicodeLower(uint32_t c) { return InTable(UNICODE_TABLE_LOWER, c); }
int IsUnicodeUpper(uint32_t c) { return InTable(UNICODE_TABLE_UPPER, c); }
int IsUnicodeDigit(uint32_t c) { return InTable(UNICODE_TABLE_DIGIT, c); }
int IsUnicodeXDigit(uint32_t c) { return InTable(UNICODE_TABLE_XDIGIT, c); }
int IsUnicodePunct(uint32_t c) { return InTable(UNICODE_TABLE_PUNCT, c); }
int IsUnicodeSpace(uint32_t c) { return InTable(UNICODE_TABLE_SPACE, c); }

int IsUnicodeCntrl(uint32_t c) {
    // The control table leaves out the controls that are white space or
    // grapheme extenders (its rows are built with those classes taken first).
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x200C || c == 0x200D) return 1;
    return InTable(UNICODE_TABLE_CNTRL, c);
}

int IsUnicodeGraph(uint32_t c) {
    if (IsUnicodeSpace(c)) return 0;
    return InTable(UNICODE_TABLE_GRAPH, c) || InTable(UNICODE_TABLE_EXTEND, c);
}

// Other white space, such as U+00A0, does not count as printable.
int IsUnicodePrint(uint32_t c) { return c == 0x20 || IsUnicodeGraph(c); }

int IsUnicodeAlNum(uint32_t c) { return IsUnicodeAlpha(c) || InTable(UNICODE_TABLE_NUMBER, c); }

uint32_t UnicodeToLower(uint32_t c) { return MapCase(UNICODE_CASE_TOLOWER, c); }
uint32_t UnicodeToUpper(uint32_t c) { return MapCase(UNICODE_CASE_TOUPPER, c); }
uint32_t UnicodeFoldCase(uint32_t c) { return MapCase(UNICODE_CASE_FOLDCASE, c); }
