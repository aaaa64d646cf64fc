/*
 * Finds message texts by id and writes them into bounded buffers. A lookup takes the built-in text
 * first, from the error table or the row list here, and then lets an installed catalog function
 * choose the final text. That function and its handle live in one static state object. Formatting
 * is separate from lookup: callers pass in a text, and FormatText scans it twice, first counting
 * conversions to decide whether it may be filled, then copying it.
 */
#include "core/errors/message_text.h"

#include <cstdio>
#include <iterator>

#include "core/errors/error_table.h"

namespace {

struct vcMessageRow {
    int32_t id;
    const char* text;
};

// The non-error messages the runtime names by id, sorted by id.
constexpr vcMessageRow kMessages[] = {
    {23, "OnApplicationMessage"},
    {91, "Unknown error code!"},
    {92, "current line"},
    {95, "done"},
    {97, "Opening script %s"},
    {98, "Loading animation %s"},
    {99, "Preparing display"},
    {100, "Loading background picture %s"},
    {107, "Loading plugin %s"},
    {108, "failed"},
    {116, "Cannot open font %s with size %d!"},
    {194, "File"},
    {262, "Loading sprite %s"},
    {280, "In function"},
    {286, "Opening file %s"},
    {287, "Loading applet %s"},
    {288, "Please select desired display mode!"},
    {372, "And Action!"},
    {402, "Error"},
    {410, "Opening font %s"},
    {517, "All"},
    {518, "Filter"},
    {604, "Loading video %s"},
    {698, "Loading icon %s"},
    {781, "Select Vellacort applet to run"},
    {792, "Full screen (best fit)|Windowed|Full screen (manual select)|Cancel"},
};

struct vcMessageCatalogState {
    vcCatalogLookupFn lookup = nullptr;
    void* catalog = nullptr;
};

// Built on first use, so a call made while other static objects are being constructed still finds
// it ready.
vcMessageCatalogState& CatalogState() {
    static vcMessageCatalogState state;
    return state;
}

// Appends text[0..len) to out at *pos, keeping room for the NUL.
void Put(char* out, size_t size, size_t* pos, const char* text, size_t len) {
    while (len-- > 0 && *pos + 1 < size) out[(*pos)++] = *text++;
}

}  // namespace

const char* GetBuiltinMessageText(int32_t id) {
    // Id 0 goes to the error table along with 1000 and up; 1 to 999 and negative ids search
    // kMessages, where an id without a row gives null.
    if (id == 0 || id >= 1000) {
        const vcErrorTableRow* row = FindErrorTableRow(id);
        return row ? row->message : nullptr;
    }
    for (const vcMessageRow& row : kMessages) {
        if (row.id == id) return row.text;
    }
    return nullptr;
}

const char* GetMessageText(int32_t id) {
    const char* builtin = GetBuiltinMessageText(id);
    const vcMessageCatalogState& state = CatalogState();
    // The catalog's answer is final, so its function must hand back `builtin` itself for an id it
    // does not have.
    if (state.lookup) return state.lookup(state.catalog, id, builtin);
    return builtin;
}

void SetMessageCatalog(vcCatalogLookupFn lookup, void* catalog) {
    CatalogState().lookup = lookup;
    CatalogState().catalog = catalog;
}

void* GetMessageCatalog() { return CatalogState().catalog; }

bool MessageHasConversion(const char* text, char conversion) {
    if (!text) return false;
    for (const char* p = text; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == conversion) return true;
        // Steps over the second '%' so that it cannot start a conversion: in "%%s" the 's' is
        // plain text.
        if (p[1] == '%') ++p;
        else if (!p[1]) break;
    }
    return false;
}

namespace {

void FormatText(char* out, size_t size, const char* text, const char* str, int32_t number,
                bool mayFill) {
    if (size == 0) return;
    out[0] = 0;
    if (!text) return;
    // A text is filled only when it holds at most one %s and one %d and
    // no other conversion; anything else is shown as it stands.
    int strings = 0, numbers = 0, others = 0;
    for (const char* p = text; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') ++p;
        else if (p[1] == 's') ++strings, ++p;
        else if (p[1] == 'd') ++numbers, ++p;
        else ++others;
    }
    // "%s and %s" counts two strings, so fill is false and both stay as written, while "%%" still
    // shrinks to one '%'.
    const bool fill = mayFill && others == 0 && strings <= 1 && numbers <= 1;
    // The longest value, -2147483648, takes 11 characters and the NUL.
    char digits[16];
    snprintf(digits, sizeof digits, "%d", number);
    size_t pos = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '%' && p[1] == '%') {
            Put(out, size, &pos, "%", 1);
            ++p;
        } else if (fill && *p == '%' && p[1] == 's') {
            const char* s = str ? str : "";
            size_t n = 0;
            while (s[n]) ++n;
            Put(out, size, &pos, s, n);
            ++p;
        } else if (fill && *p == '%' && p[1] == 'd') {
            size_t n = 0;
            while (digits[n]) ++n;
            Put(out, size, &pos, digits, n);
            ++p;
        } else {
            Put(out, size, &pos, p, 1);
        }
    }
    // Put stops with pos at most size - 1, so the NUL fits: size 4 with "%d" and 12345 gives
    // "123".
    out[pos] = 0;
}

}  // namespace

void FormatMessageText(char* out, size_t size, const char* text, const char* str, int32_t number) {
    FormatText(out, size, text, str, number, true);
}

void CopyMessageText(char* out, size_t size, const char* text) {
    FormatText(out, size, text, nullptr, 0, false);
}
