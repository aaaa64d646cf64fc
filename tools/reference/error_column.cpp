/*
 * Checks an error column by reading its decimal codes from left to right and looking each one up
 * in the error table.
 */
#include "reference/error_column.h"

#include <cstdlib>
#include <cstring>

#include "core/errors/error_table.h"

namespace {

bool IsKnownErrorCode(long code) {
    size_t count = 0;
    const vcErrorTableRow* rows = ErrorTableRows(&count);
    for (size_t i = 0; i < count; ++i)
        if (rows[i].code == code) return true;
    return false;
}

}  // namespace

bool IsValidErrorColumn(const char* errors) {
    for (const char* p = errors; *p;) {
        // strtol would skip blanks and take a sign, so an entry must start with a digit.
        if (*p < '0' || *p > '9') return false;
        char* end = nullptr;
        const long code = std::strtol(p, &end, 10);
        if (!IsKnownErrorCode(code)) return false;
        if (*end == 0) return true;
        if (std::strncmp(end, ", ", 2) != 0) return false;
        p = end + 2;
        if (*p == 0) return false;
    }
    return true;
}
