// The country table (233 rows) and language table (183 rows).
#pragma once

#include <cstddef>
#include <cstdint>

struct vcCountryRow {
    const char* alpha2;   // ISO 3166-1
    const char* alpha3;
    int32_t value;        // COUNTRY_*
};

struct vcLanguageRow {
    const char* code;         // ISO 639-1
    const char* nativeName;   // UTF-8, or null
    const char* englishName;  // lower case, no spaces
    int32_t value;            // LANGUAGE_*
};

const vcCountryRow* CountryRows(size_t* count);
const vcLanguageRow* LanguageRows(size_t* count);
