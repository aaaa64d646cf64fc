// The system library's constants: fixed groups, one constant per error code
// under its name in the error table, the languages and the countries. The
// whole table is built once.
#include "libs/system/system_constants.h"

#include <string>
#include <vector>

#include "core/errors/error_table.h"
#include "platform/locale.h"
#include "platform/locale_tables.h"
#include "platform/requesters/requesters.h"

namespace {

// Each row holds a name, a text and a number. A null text makes a numeric constant, as SECONDS is
// 0; a text makes a string constant whose number stays 0, as AMIGAICON_NONE is "::none". Numbers
// repeat between groups and even inside one (LONG and INTEGER are both 1, SHORT and WORD both 6),
// so a value cannot be turned back into one name. The PLUGINCAPS_ values are single bits that can
// be combined: CONVERT 1 and IMAGE 4 give 5. Commands compare with plain numbers, as
// CmdGetMemoryInfo does with CHIPMEMORY 0 and FASTMEMORY 1, so change both places together.
const vcConstantEntry kFixedConstants[] = {
    {"SECONDS", nullptr, 0},
    {"MILLISECONDS", nullptr, 1},
    {"TICKS", nullptr, 2},
    {"DATEYEAR", nullptr, 0},
    {"DATEMONTH", nullptr, 1},
    {"DATEDAY", nullptr, 2},
    {"DATETIME", nullptr, 3},
    {"DATELOCALNATIVE", nullptr, 0},
    {"DATELOCAL", nullptr, 1},
    {"DATEUTC", nullptr, 2},
    {"CHIPMEMORY", nullptr, 0},
    {"FASTMEMORY", nullptr, 1},
    {"NIL", nullptr, 0},
    {"STRING", nullptr, 3},
    {"LONG", nullptr, 1},
    {"FLOAT", nullptr, 11},
    {"DOUBLE", nullptr, 12},
    {"INTEGER", nullptr, 1},
    {"NUMBER", nullptr, 2},
    {"FUNCTION", nullptr, 5},
    {"TABLE", nullptr, 4},
    {"USERDATA", nullptr, 8},
    {"LIGHTUSERDATA", nullptr, 9},
    {"THREAD", nullptr, 10},
    {"BYTE", nullptr, 7},
    {"SHORT", nullptr, 6},
    {"WORD", nullptr, 6},
    {"BOOLEAN", nullptr, 13},
    {"VOID", nullptr, 14},
    {"REQ_NORMAL", nullptr, 0},
    {"REQ_MULTISELECT", nullptr, 1},
    {"REQ_SAVEMODE", nullptr, 2},
    {"REQ_HIDEICONS", nullptr, 65536},
    {"REQ_GALLERY", nullptr, 4},
    {"REQ_CAMERA", nullptr, 5},
    {"PERMREQ_READEXTERNAL", nullptr, 1},
    {"PERMREQ_WRITEEXTERNAL", nullptr, 2},
    {"PRGTYPE_SCRIPT", nullptr, 0},
    {"PRGTYPE_APPLET", nullptr, 1},
    {"PRGTYPE_PROGRAM", nullptr, 2},
    {"REQICON_NONE", nullptr, 0},
    {"REQICON_INFORMATION", nullptr, 1},
    {"REQICON_ERROR", nullptr, 2},
    {"REQICON_WARNING", nullptr, 3},
    {"REQICON_QUESTION", nullptr, 4},
    {"CLIPBOARD_EMPTY", nullptr, 0},
    {"CLIPBOARD_TEXT", nullptr, 1},
    {"CLIPBOARD_IMAGE", nullptr, 2},
    {"CLIPBOARD_SOUND", nullptr, 3},
    {"CLIPBOARD_UNKNOWN", nullptr, 4},
    {"AMIGAICON_DISK", nullptr, 1},
    {"AMIGAICON_DRAWER", nullptr, 2},
    {"AMIGAICON_TOOL", nullptr, 3},
    {"AMIGAICON_PROJECT", nullptr, 4},
    {"AMIGAICON_NONE", "::none", 0},
    {"AMIGAICON_SHOW", "::show", 0},
    {"AMIGAICON_HIDE", "::hide", 0},
    {"AMIGAICON_SETTITLE", "::title", 0},
    {"AMIGAICON_SETPOSITION", "::setpos", 0},
    {"HKEY_CLASSES_ROOT", nullptr, 0},
    {"HKEY_CURRENT_CONFIG", nullptr, 1},
    {"HKEY_LOCAL_MACHINE", nullptr, 2},
    {"HKEY_USERS", nullptr, 3},
    {"HKEY_CURRENT_USER", nullptr, 4},
    {"PLUGINCAPS_CONVERT", nullptr, 1},
    {"PLUGINCAPS_LIBRARY", nullptr, 2},
    {"PLUGINCAPS_IMAGE", nullptr, 4},
    {"PLUGINCAPS_ANIM", nullptr, 8},
    {"PLUGINCAPS_SOUND", nullptr, 16},
    {"PLUGINCAPS_VECTOR", nullptr, 32},
    {"PLUGINCAPS_VIDEO", nullptr, 64},
    {"PLUGINCAPS_SAVEIMAGE", nullptr, 128},
    {"PLUGINCAPS_SAVEANIM", nullptr, 256},
    {"PLUGINCAPS_SAVESAMPLE", nullptr, 512},
    {"PLUGINCAPS_REQUIRE", nullptr, 1024},
    {"PLUGINCAPS_DISPLAYADAPTER", nullptr, 2048},
    {"PLUGINCAPS_TIMERADAPTER", nullptr, 4096},
    {"PLUGINCAPS_REQUESTERADAPTER", nullptr, 8192},
    {"PLUGINCAPS_FILEADAPTER", nullptr, 16384},
    {"PLUGINCAPS_DIRADAPTER", nullptr, 32768},
    {"PLUGINCAPS_AUDIOADAPTER", nullptr, 65536},
    {"FILETYPE_IMAGE", nullptr, 0},
    {"FILETYPE_ANIM", nullptr, 1},
    {"FILETYPE_SOUND", nullptr, 2},
    {"FILETYPE_VIDEO", nullptr, 3},
    {"FILETYPEFLAGS_SAVE", nullptr, 1},
    {"FILETYPEFLAGS_ALPHA", nullptr, 2},
    {"FILETYPEFLAGS_QUALITY", nullptr, 4},
    {"FILETYPEFLAGS_FPS", nullptr, 8},
    {"VC_VERSION", nullptr, 8},
    {"VC_REVISION", nullptr, 0},
    {"VC_LINUX", nullptr, 1},
    {"BEEPSYSTEM", nullptr, 0},
    {"BEEPERROR", nullptr, 1},
    {"BEEPWARNING", nullptr, 2},
    {"BEEPQUESTION", nullptr, 3},
    {"BEEPINFORMATION", nullptr, 4},
    {"DEFAULTICON", nullptr, -2},
    {"DURATION_LONG", nullptr, -2},
    {"DURATION_SHORT", nullptr, -1},
};

// COUNTRY_* by value, from 0.
const char* const kCountryNames[] = {
    "COUNTRY_UK", "COUNTRY_USA", "COUNTRY_AUSTRALIA", "COUNTRY_BELGIUM", "COUNTRY_BULGARIA", "COUNTRY_BRAZIL",
    "COUNTRY_CANADA", "COUNTRY_CZECHREPUBLIC", "COUNTRY_DENMARK", "COUNTRY_GERMANY", "COUNTRY_SPAIN",
    "COUNTRY_FRANCE", "COUNTRY_GREECE", "COUNTRY_ITALY", "COUNTRY_LIECHTENSTEIN", "COUNTRY_LITHUANIA",
    "COUNTRY_LUXEMBOURG", "COUNTRY_HUNGARY", "COUNTRY_MALTA", "COUNTRY_MONACO", "COUNTRY_NETHERLANDS",
    "COUNTRY_NORWAY", "COUNTRY_POLAND", "COUNTRY_PORTUGAL", "COUNTRY_ROMANIA", "COUNTRY_RUSSIA",
    "COUNTRY_SANMARINO", "COUNTRY_SLOVAKIA", "COUNTRY_SLOVENIA", "COUNTRY_SWITZERLAND", "COUNTRY_FINLAND",
    "COUNTRY_SWEDEN", "COUNTRY_TURKEY", "COUNTRY_IRELAND", "COUNTRY_AUSTRIA", "COUNTRY_ICELAND",
    "COUNTRY_ANDORRA", "COUNTRY_UKRAINE", "COUNTRY_UNKNOWN", "COUNTRY_AFGHANISTAN", "COUNTRY_ALANDISLANDS",
    "COUNTRY_ALBANIA", "COUNTRY_ALGERIA", "COUNTRY_AMERICANSAMOA", "COUNTRY_ANGOLA", "COUNTRY_ANGUILLA",
    "COUNTRY_ANTARCTICA", "COUNTRY_ANTIGUAANDBARBUDA", "COUNTRY_ARGENTINA", "COUNTRY_ARMENIA",
    "COUNTRY_ARUBA", "COUNTRY_AZERBAIJAN", "COUNTRY_BAHAMAS", "COUNTRY_BAHRAIN", "COUNTRY_BANGLADESH",
    "COUNTRY_BARBADOS", "COUNTRY_BELARUS", "COUNTRY_BELIZE", "COUNTRY_BENIN", "COUNTRY_BERMUDA",
    "COUNTRY_BHUTAN", "COUNTRY_BOLIVIA", "COUNTRY_BESISLANDS", "COUNTRY_BOSNIAANDHERZEGOVINA",
    "COUNTRY_BOTSWANA", "COUNTRY_BOUVETISLAND", "COUNTRY_BRUNEI", "COUNTRY_BURKINAFASO", "COUNTRY_BURUNDI",
    "COUNTRY_CAMBODIA", "COUNTRY_CAMEROON", "COUNTRY_CAPEVERDE", "COUNTRY_CAYMANISLANDS",
    "COUNTRY_CENTRALAFRICANREPUBLIC", "COUNTRY_CHAD", "COUNTRY_CHILE", "COUNTRY_CHINA",
    "COUNTRY_CHRISTMASISLAND", "COUNTRY_COCOSISLANDS", "COUNTRY_COLOMBIA", "COUNTRY_COMOROS", "COUNTRY_CONGO",
    "COUNTRY_COOKISLANDS", "COUNTRY_COSTARICA", "COUNTRY_IVORYCOAST", "COUNTRY_CROATIA", "COUNTRY_CUBA",
    "COUNTRY_CURACAO", "COUNTRY_CYPRUS", "COUNTRY_DJIBOUTI", "COUNTRY_DOMINICA", "COUNTRY_DOMINICANREPUBLIC",
    "COUNTRY_DRCONGO", "COUNTRY_ECUADOR", "COUNTRY_EGYPT", "COUNTRY_ELSALVADOR", "COUNTRY_EQUATORIALGUINEA",
    "COUNTRY_ERITREA", "COUNTRY_ESTONIA", "COUNTRY_ETHIOPIA", "COUNTRY_FALKLANDISLANDS",
    "COUNTRY_FAROEISLANDS", "COUNTRY_FIJI", "COUNTRY_FRENCHGUIANA", "COUNTRY_FRENCHPOLYNESIA",
    "COUNTRY_GABON", "COUNTRY_GAMBIA", "COUNTRY_GEORGIA", "COUNTRY_GHANA", "COUNTRY_GIBRALTAR",
    "COUNTRY_GREENLAND", "COUNTRY_GRENADA", "COUNTRY_GUADELOUPE", "COUNTRY_GUAM", "COUNTRY_GUATEMALA",
    "COUNTRY_GUERNSEY", "COUNTRY_GUINEA", "COUNTRY_GUINEABISSAU", "COUNTRY_GUYANA", "COUNTRY_HAITI",
    "COUNTRY_HOLYSEE", "COUNTRY_HONDURAS", "COUNTRY_HONGKONG", "COUNTRY_INDIA", "COUNTRY_INDONESIA",
    "COUNTRY_IRAN", "COUNTRY_IRAQ", "COUNTRY_ISLEOFMAN", "COUNTRY_ISRAEL", "COUNTRY_JAMAICA", "COUNTRY_JAPAN",
    "COUNTRY_JERSEY", "COUNTRY_JORDAN", "COUNTRY_KAZAKHSTAN", "COUNTRY_KENYA", "COUNTRY_KIRIBATI",
    "COUNTRY_NORTHKOREA", "COUNTRY_SOUTHKOREA", "COUNTRY_KUWAIT", "COUNTRY_KYRGYZSTAN", "COUNTRY_LAOS",
    "COUNTRY_LATVIA", "COUNTRY_LEBANON", "COUNTRY_LESOTHO", "COUNTRY_LIBERIA", "COUNTRY_LIBYA",
    "COUNTRY_MACAO", "COUNTRY_MACEDONIA", "COUNTRY_MADAGASCAR", "COUNTRY_MALAWI", "COUNTRY_MALAYSIA",
    "COUNTRY_MALDIVES", "COUNTRY_MALI", "COUNTRY_MARSHALLISLANDS", "COUNTRY_MARTINIQUE", "COUNTRY_MAURITANIA",
    "COUNTRY_MAURITIUS", "COUNTRY_MAYOTTE", "COUNTRY_MEXICO", "COUNTRY_MICRONESIA", "COUNTRY_MOLDOVA",
    "COUNTRY_MONGOLIA", "COUNTRY_MONTENEGRO", "COUNTRY_MONTSERRAT", "COUNTRY_MOROCCO", "COUNTRY_MOZAMBIQUE",
    "COUNTRY_MYANMAR", "COUNTRY_NAMIBIA", "COUNTRY_NAURU", "COUNTRY_NEPAL", "COUNTRY_NEWCALEDONIA",
    "COUNTRY_NEWZEALAND", "COUNTRY_NICARAGUA", "COUNTRY_NIGER", "COUNTRY_NIGERIA", "COUNTRY_NIUE",
    "COUNTRY_NORFOLKISLAND", "COUNTRY_OMAN", "COUNTRY_PAKISTAN", "COUNTRY_PALAU", "COUNTRY_PALESTINE",
    "COUNTRY_PANAMA", "COUNTRY_PAPUANEWGUINEA", "COUNTRY_PARAGUAY", "COUNTRY_PERU", "COUNTRY_PHILIPPINES",
    "COUNTRY_PITCAIRN", "COUNTRY_PUERTORICO", "COUNTRY_QATAR", "COUNTRY_REUNION", "COUNTRY_RWANDA",
    "COUNTRY_SAINTBARTHELEMY", "COUNTRY_SAINTHELENA", "COUNTRY_SAINTKITTSANDNEVIS", "COUNTRY_SAINTLUCIA",
    "COUNTRY_SAINTVINCENT", "COUNTRY_SAMOA", "COUNTRY_SAOTOMEANDPRINCIPE", "COUNTRY_SAUDIARABIA",
    "COUNTRY_SENEGAL", "COUNTRY_SERBIA", "COUNTRY_SEYCHELLES", "COUNTRY_SIERRALEONE", "COUNTRY_SINGAPORE",
    "COUNTRY_SOLOMONISLANDS", "COUNTRY_SOMALIA", "COUNTRY_SOUTHAFRICA", "COUNTRY_SOUTHSUDAN",
    "COUNTRY_SRILANKA", "COUNTRY_SUDAN", "COUNTRY_SURINAME", "COUNTRY_SWAZILAND", "COUNTRY_SYRIA",
    "COUNTRY_TAIWAN", "COUNTRY_TAJIKISTAN", "COUNTRY_TANZANIA", "COUNTRY_THAILAND", "COUNTRY_TIMOR",
    "COUNTRY_TOGO", "COUNTRY_TONGA", "COUNTRY_TRINIDADANDTOBAGO", "COUNTRY_TUNISIA", "COUNTRY_TURKMENISTAN",
    "COUNTRY_TUVALU", "COUNTRY_UGANDA", "COUNTRY_UAE", "COUNTRY_URUGUAY", "COUNTRY_UZBEKISTAN",
    "COUNTRY_VANUATU", "COUNTRY_VENEZUELA", "COUNTRY_VIETNAM", "COUNTRY_YEMEN", "COUNTRY_ZAMBIA",
};

// The entries hold bare pointers into the strings of names, so a copy of this object would still
// point into the original's strings. The single static object in GetSystemConstants avoids that by
// never being copied or moved.
struct vcSystemConstantTable {
    // Only the language names need storage here, because they are put together at run time. The
    // fixed and country names are string literals, and the error names belong to the error table.
    std::vector<std::string> names;  // the made names; entries point into them
    std::vector<vcConstantEntry> entries;

    // Builds the rows in a fixed order: fixed constants, error codes, languages, countries, then
    // the end row. The language rows wait until all language names exist, since their pointers
    // must not change afterwards.
    vcSystemConstantTable() {
        size_t errorCount = 0;
        // Just the name pointers and codes are taken from these rows, not the text, so the error
        // table has to outlive this one.
        const vcErrorTableRow* errors = ErrorTableRows(&errorCount);
        // This only saves regrowing the vector. No pointer into names is taken until the last name
        // has been added, so the 200 is not a limit on the number of languages.
        names.reserve(errorCount + 200);
        for (const vcConstantEntry& e : kFixedConstants) entries.push_back(e);
        // ERR_NONE is row 0 of the error table.
        for (size_t i = 0; i < errorCount; ++i) entries.push_back({errors[i].name, nullptr, double(errors[i].code)});
        // Language values run from 0 without gaps, and the loop ends at the first value that has
        // no English name. Since each pass adds exactly one name, the position in names equals the
        // language value, and the loop that makes the rows relies on this.
        for (int32_t value = 0;; ++value) {
            // The unknown language is a value inside the same numbering. Naming it here keeps its
            // place filled without asking the lookup, so the values after it are still reached and
            // keep their numbers.
            const char* english = value == LANGUAGE_UNKNOWN ? "unknown" : GetLanguageEnglishName(value);
            if (!english) break;
            std::string name = "LANGUAGE_";
            // Only the letters a to z change, by 32, as 'a' 97 becomes 'A' 65; other characters
            // pass through as they are. The name "unknown" thus ends up as LANGUAGE_UNKNOWN.
            for (const char* p = english; *p; ++p) name += char(*p >= 'a' && *p <= 'z' ? *p - 32 : *p);
            names.push_back(name);
        }
        // The pointers are taken only now that names is complete. Taken inside the loop above,
        // they could dangle after the vector grew, because a short string keeps its characters
        // inside the string object, which moves with it.
        for (size_t i = 0; i < names.size(); ++i) entries.push_back({names[i].c_str(), nullptr, double(i)});
        // The position in the array is the constant's value: COUNTRY_UK is 0, COUNTRY_GERMANY 9
        // and COUNTRY_UNKNOWN 38. A name inserted in the middle would shift the value of each
        // country after it, so new names belong at the end.
        for (size_t i = 0; i < sizeof kCountryNames / sizeof kCountryNames[0]; ++i)
            entries.push_back({kCountryNames[i], nullptr, double(i)});
        // Callers get a bare pointer without a count, so the null name is how they find the end.
        // Rows added after this one would not be seen by a reader that stops here.
        entries.push_back({nullptr, nullptr, 0});
    }
};

}  // namespace

const vcConstantEntry* GetSystemConstants() {
    // Built on the first call and kept after that; the language makes this first construction
    // happen once even with several threads. Being const, the vector cannot grow later, so the
    // pointer returned stays the same for all callers.
    static const vcSystemConstantTable table;
    return table.entries.data();
}
