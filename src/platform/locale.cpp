/*
 * Reads the user's language and country from LANG and translates between codes, names and the
 * numeric constants. The two environment readers cut a two-character code out of LANG and pass it
 * to the lookups by code, while the remaining functions search by value. A lookup scans its table
 * from the start and stops at the first match, and the strings handed out are the table's own, not
 * copies.
 */
#include "platform/locale.h"

#include <cstdlib>
#include <cstring>

#include "platform/locale_tables.h"

namespace {

const vcLanguageRow* FindLanguageRow(int32_t value) {
    size_t n;
    const vcLanguageRow* rows = LanguageRows(&n);
    for (size_t i = 0; i < n; ++i)
        if (rows[i].value == value) return &rows[i];
    return nullptr;
}

}  // namespace

int32_t ReadLanguageFromEnv() {
    const char* lang = std::getenv("LANG");
    if (!lang) return LANGUAGE_UNKNOWN;
    // Zero-filled, because strncpy adds no terminator once it has copied two characters.
    char code[3] = {};
    std::strncpy(code, lang, 2);
    return FindLanguageByCode(code);
}

int32_t ReadCountryFromEnv() {
    const char* lang = std::getenv("LANG");
    if (!lang) return COUNTRY_UNKNOWN;
    const char* underscore = std::strchr(lang, '_');
    if (!underscore) return COUNTRY_UNKNOWN;
    char code[3] = {};
    // With LANG set to de_AT.UTF-8 this takes AT and leaves the encoding out.
    std::strncpy(code, underscore + 1, 2);
    return FindCountryByCode(code);
}

int32_t FindLanguageByCode(const char* code) {
    size_t n;
    const vcLanguageRow* rows = LanguageRows(&n);
    for (size_t i = 0; i < n; ++i)
        if (std::strcmp(rows[i].code, code) == 0) return rows[i].value;
    return LANGUAGE_UNKNOWN;
}

int32_t FindCountryByCode(const char* code) {
    size_t n;
    const vcCountryRow* rows = CountryRows(&n);
    // An empty code, as from a LANG ending in an underscore, is compared with the alpha-3 column.
    bool alpha2 = std::strlen(code) == 2;
    for (size_t i = 0; i < n; ++i)
        if (std::strcmp(alpha2 ? rows[i].alpha2 : rows[i].alpha3, code) == 0) return rows[i].value;
    return COUNTRY_UNKNOWN;
}

int GetCountryCodes(int32_t value, const char** alpha2, const char** alpha3) {
    size_t n;
    const vcCountryRow* rows = CountryRows(&n);
    for (size_t i = 0; i < n; ++i) {
        if (rows[i].value != value) continue;
        *alpha2 = rows[i].alpha2;
        *alpha3 = rows[i].alpha3;
        return 1;
    }
    // The outputs are still unwritten here, so callers must check the result before using them.
    return 0;
}

int GetLanguageCodes(int32_t value, const char** code, const char** englishName) {
    const vcLanguageRow* row = FindLanguageRow(value);
    if (!row) return 0;
    *code = row->code;
    *englishName = row->englishName;
    return 1;
}

const char* GetLanguageCatalogName(int32_t value) {
    const vcLanguageRow* row = FindLanguageRow(value);
    return row ? row->nativeName : nullptr;
}

const char* GetLanguageEnglishName(int32_t value) {
    const vcLanguageRow* row = FindLanguageRow(value);
    return row ? row->englishName : nullptr;
}
