#include "core/text/collation.h"

#include "core/runtime/memory.h"
#include "core/text/collation_tables.h"
#include "core/text/encoding.h"
#include "core/text/encoding_case.h"
#include "core/text/encoding_unicode.h"
#include "core/text/encoding_utf8.h"

#include <zlib.h>

#include <cstring>

namespace {

constexpr uint32_t kTableSize = 592;
// The stored tables hold rows 0-587 in full; rows 588-591 are left out, so
// those code points take the path of the ones beyond the table.
constexpr uint32_t kCoveredRows = 588;
constexpr size_t kUnpackedSize = kCoveredRows * kTableSize + 64;

vcCollationState collationState = {nullptr, nullptr, nullptr};

// Unpacks a "VCPK" packed stream into out. A small local reader for now; the
// shared packed-stream reader of the file layer takes this over.
bool UnpackOrderTable(const uint8_t* packed, size_t size, uint8_t* out, size_t outSize) {
    static const uint8_t kMagic[8] = {'V', 'C', 'P', 'K', 0, 0, 0, 0};
    if (size < sizeof kMagic || std::memcmp(packed, kMagic, 4) != 0) return false;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(packed + sizeof kMagic);
    z.avail_in = static_cast<uInt>(size - sizeof kMagic);
    z.next_out = out;
    z.avail_out = static_cast<uInt>(outSize);
    int rc = inflate(&z, Z_FINISH);
    size_t produced = z.total_out;
    inflateEnd(&z);
    return rc == Z_STREAM_END && produced == kUnpackedSize;
}

const uint8_t* OrderTable(int caseSensitive) {
    uint8_t** slot = caseSensitive ? &collationState.caseTable : &collationState.noCaseTable;
    if (*slot) return *slot;
    const size_t bytes = kTableSize * kTableSize;
    auto* table = static_cast<uint8_t*>(AllocHostMem(bytes, 1));
    if (!table) return nullptr;
    bool ok = caseSensitive ? UnpackOrderTable(collationTableCase, collationTableCaseSize, table, bytes)
                            : UnpackOrderTable(collationTableNoCase, collationTableNoCaseSize, table, bytes);
    if (!ok) {
        FreeHostMem(table);
        return nullptr;
    }
    *slot = table;
    return table;
}

const uint16_t* SubstitutionTable() {
    if (collationState.substitution) return collationState.substitution;
    auto* table = static_cast<uint16_t*>(AllocHostMem(kTableSize * sizeof(uint16_t), 0));
    if (!table) return nullptr;
    for (uint32_t c = 0; c < kTableSize; ++c) table[c] = static_cast<uint16_t>(c);
    for (size_t i = 0; collationSubstitutions[i][0] != 0; ++i) table[collationSubstitutions[i][0]] = collationSubstitutions[i][1];
    collationState.substitution = table;
    return table;
}

// One compared unit: a character of the tables, a code point beyond them, or
// a byte that starts no well-formed character. Units order by kind first.
enum UnitKind { UNIT_TABLE, UNIT_BEYOND, UNIT_MALFORMED, UNIT_END };

struct Unit {
    UnitKind kind;
    uint32_t value;
};

Unit NextUnit(const char*& p, const char* end) {
    if (p >= end) return {UNIT_END, 0};
    size_t len = 1 + static_cast<size_t>(Utf8TrailingCount(static_cast<uint8_t>(*p)));
    if (len > static_cast<size_t>(end - p) || !ValidateUtf8String(p, len, nullptr)) {
        return {UNIT_MALFORMED, static_cast<uint8_t>(*p++)};
    }
    uint32_t code;
    p += DecodeUtf8Bounded(p, end, &code);
    return {code < kCoveredRows ? UNIT_TABLE : UNIT_BEYOND, code};
}

struct Collator {
    const uint8_t* table;
    const uint16_t* substitution;

    // The first level ignores case and accents: the upper-case form of the
    // first code point of the compatibility decomposition. A substitution of
    // 0 (O with stroke) or a result outside the table keeps the character.
    uint32_t BaseOf(uint32_t c) const {
        uint32_t s = substitution[c];
        if (s == 0) s = c;
        uint32_t u = UnicodeToUpper(s);
        return u < kCoveredRows ? u : c;
    }

    int Compare(Unit a, Unit b, bool firstLevel) const {
        if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
        if (a.kind == UNIT_TABLE) {
            uint32_t x = firstLevel ? BaseOf(a.value) : a.value;
            uint32_t y = firstLevel ? BaseOf(b.value) : b.value;
            return table[x * kTableSize + y] - 2;
        }
        return a.value == b.value ? 0 : (a.value < b.value ? -1 : 1);
    }

    // Whole strings on one level; a string that ends first sorts first.
    int CompareLevel(const char* a, const char* aEnd, const char* b, const char* bEnd, bool firstLevel) const {
        for (;;) {
            Unit ua = NextUnit(a, aEnd);
            Unit ub = NextUnit(b, bEnd);
            if (ua.kind == UNIT_END || ub.kind == UNIT_END) {
                return ua.kind == ub.kind ? 0 : (ua.kind == UNIT_END ? -1 : 1);
            }
            int d = Compare(ua, ub, firstLevel);
            if (d != 0) return d;
        }
    }
};

int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

vcCollationState* GetCollationState() { return &collationState; }

int CompareCollatedUtf8(const char* a, const char* b, int caseSensitive) {
    const uint8_t* table = OrderTable(caseSensitive);
    const uint16_t* substitution = SubstitutionTable();
    // Without the tables the byte order still gives a consistent sort.
    if (!table || !substitution) return Sign(std::strcmp(a, b));
    Collator collator{table, substitution};
    const char* aEnd = a + std::strlen(a);
    const char* bEnd = b + std::strlen(b);
    int d = collator.CompareLevel(a, aEnd, b, bEnd, true);
    if (d == 0) d = collator.CompareLevel(a, aEnd, b, bEnd, false);
    return d;
}

int CompareCollated(const char* a, const char* b, int caseSensitive) {
    if (!GetUtf8Mode()) return caseSensitive ? std::strcmp(a, b) : CompareNoCaseBytes(a, b);
    return CompareCollatedUtf8(a, b, caseSensitive);
}

void FreeCollationTables() {
    FreeHostMem(collationState.caseTable);
    FreeHostMem(collationState.noCaseTable);
    FreeHostMem(collationState.substitution);
    collationState = {nullptr, nullptr, nullptr};
}
