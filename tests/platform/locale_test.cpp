/*
 * Checks how the LANG variable and country codes turn into numeric language and country values,
 * and the tables behind this. The first two tests go from text to value, CodesByValue goes back
 * from value to text, and the last walks the raw rows. Input that fits nothing gives the UNKNOWN
 * values in the first direction, and 0 or a null pointer in the other.
 */
#include "platform/locale.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/env_guard.h"
#include "platform/locale_tables.h"

TEST(Locale, LangToLanguageAndCountry) {
    struct Case { const char* lang; int32_t language; int32_t country; };
    // Language and country are judged apart: "de" gives language 1 although the country is
    // unknown, and "fr_CA" pairs 4 with 6. A null text stands for an unset variable.
    const Case cases[] = {
        {"de_DE.UTF-8", 1, 9},
        {"C", LANGUAGE_UNKNOWN, COUNTRY_UNKNOWN},
        {"en_GB", 0, 0},
        {"en_UK", 0, 0},
        {"en_US.UTF-8", 0, 1},
        {"fr_CA", 4, 6},
        {"pt_BR.UTF-8", 6, 5},
        {"zu_ZA", 183, 206},
        {"xx_YY", LANGUAGE_UNKNOWN, COUNTRY_UNKNOWN},
        {"de", 1, COUNTRY_UNKNOWN},
        {"", LANGUAGE_UNKNOWN, COUNTRY_UNKNOWN},
        {nullptr, LANGUAGE_UNKNOWN, COUNTRY_UNKNOWN},
    };
    for (const Case& c : cases) {
        EnvGuard lang("LANG", c.lang);
        EXPECT_EQ(ReadLanguageFromEnv(), c.language) << (c.lang ? c.lang : "(unset)");
        EXPECT_EQ(ReadCountryFromEnv(), c.country) << (c.lang ? c.lang : "(unset)");
    }
}

TEST(Locale, FindCountryByCodeIsExact) {
    struct Case { const char* code; int32_t value; };
    // Whole codes of two or three letters match, in capitals only: "gb" and the lone "G" are
    // unknown.
    const Case cases[] = {
        {"GBR", 0}, {"GB", 0}, {"UK", 0}, {"gb", COUNTRY_UNKNOWN}, {"DEU", 9},
        {"ZMB", 232}, {"G", COUNTRY_UNKNOWN}, {"", COUNTRY_UNKNOWN}, {"CI", 84},
    };
    for (const Case& c : cases) EXPECT_EQ(FindCountryByCode(c.code), c.value) << c.code;
}

TEST(Locale, CodesByValue) {
    const char* a2 = nullptr;
    const char* a3 = nullptr;
    ASSERT_EQ(GetCountryCodes(0, &a2, &a3), 1);
    EXPECT_STREQ(a2, "GB");
    EXPECT_STREQ(a3, "GBR");
    EXPECT_EQ(GetCountryCodes(COUNTRY_UNKNOWN, &a2, &a3), 0);

    const char* code = nullptr;
    const char* english = nullptr;
    ASSERT_EQ(GetLanguageCodes(14, &code, &english), 1);
    EXPECT_STREQ(code, "cs");
    EXPECT_STREQ(english, "czech");
    EXPECT_EQ(GetLanguageCodes(LANGUAGE_UNKNOWN, &code, &english), 0);

    EXPECT_STREQ(GetLanguageCatalogName(1), "deutsch");
    EXPECT_STREQ(GetLanguageCatalogName(5), "espa\xC3\xB1ol");
    EXPECT_EQ(GetLanguageCatalogName(17), nullptr);  // russian has no native name
    EXPECT_EQ(GetLanguageCatalogName(999), nullptr);
    EXPECT_STREQ(GetLanguageEnglishName(17), "russian");
    EXPECT_EQ(GetLanguageEnglishName(999), nullptr);
}

TEST(Locale, TablesAreComplete) {
    size_t nc = 0, nl = 0;
    const vcCountryRow* countries = CountryRows(&nc);
    const vcLanguageRow* languages = LanguageRows(&nl);
    EXPECT_EQ(nc, 233u);
    EXPECT_EQ(nl, 183u);
    // Every country value 0..232 but COUNTRY_UNKNOWN appears; only 0 twice.
    std::multiset<int32_t> values;
    for (size_t i = 0; i < nc; ++i) values.insert(countries[i].value);
    // 233 rows less the second 0 leave 232 different values, just the range 0..232 without 38, so
    // no row can hold a value outside it.
    for (int32_t v = 0; v <= 232; ++v) EXPECT_EQ(values.count(v), v == 0 ? 2u : v == 38 ? 0u : 1u) << v;
    std::set<int32_t> langs;
    for (size_t i = 0; i < nl; ++i) {
        langs.insert(languages[i].value);
        // The position counts here: native names fill the first 17 rows and no later one.
        EXPECT_EQ(languages[i].nativeName != nullptr, i < 17) << languages[i].code;
    }
    EXPECT_EQ(langs.size(), 183u);
    EXPECT_EQ(langs.count(LANGUAGE_UNKNOWN), 0u);
}
