// The system's language and country from LANG, and the tables that map them
// to the script constants LANGUAGE_* and COUNTRY_*.
#pragma once

#include <cstdint>

constexpr int32_t LANGUAGE_UNKNOWN = 18;
constexpr int32_t COUNTRY_UNKNOWN = 38;

// LANGUAGE_UNKNOWN without LANG, else its first two characters looked up.
int32_t ReadLanguageFromEnv();
// COUNTRY_UNKNOWN without LANG or without "_", else the two characters
// after the first "_" looked up.
int32_t ReadCountryFromEnv();
// First row whose code equals `code` exactly, else LANGUAGE_UNKNOWN.
int32_t FindLanguageByCode(const char* code);
// Two characters: alpha-2; any other length: alpha-3 (exact comparison).
int32_t FindCountryByCode(const char* code);
// 1 and the codes of the first row with that value; 0 when none.
int GetCountryCodes(int32_t value, const char** alpha2, const char** alpha3);
int GetLanguageCodes(int32_t value, const char** code, const char** englishName);
// The native name (null for most languages and unknown values).
const char* GetLanguageCatalogName(int32_t value);
// The English name in lower case; null for an unknown value.
const char* GetLanguageEnglishName(int32_t value);
