/*
 * Holds the constant table that maps style words to a weight or slant value and hands it out as a
 * pointer with a count.
 */
#include "text/font_style_words.h"

namespace {

// Values repeat across the two kinds: 100 is both Medium and Italic, so isWeight must be checked
// too. Semibold and Demibold stand before Semi and Demi, which matters to a search that takes the
// first matching prefix.
constexpr vcFontStyleWord kStyleWords[] = {
    {"Thin", true, 0},          {"Extralight", true, 40},  {"Extra-light", true, 40}, {"Ultralight", true, 40},
    {"Ultra-light", true, 40},  {"Light", true, 50},       {"Book", true, 75},        {"Normal", true, 80},
    {"Regular", true, 80},      {"Medium", true, 100},     {"Semibold", true, 180},   {"Semi-bold", true, 180},
    {"Semi", true, 180},        {"Demibold", true, 180},   {"Demi-bold", true, 180},  {"Demi", true, 180},
    {"Bold", true, 200},        {"Extrabold", true, 205},  {"Extra-bold", true, 205}, {"Ultrabold", true, 205},
    {"Ultra-bold", true, 205},  {"Heavy", true, 210},      {"Black", true, 210},      {"Extrablack", true, 215},
    {"Extra-black", true, 215}, {"Ultrablack", true, 215}, {"Ultra-black", true, 215}, {"Roman", false, 0},
    {"Italic", false, 100},     {"Oblique", false, 110},
};

}  // namespace

// The table has no end marker; callers must stop at *count.
const vcFontStyleWord* FontStyleWords(size_t* count) {
    *count = sizeof kStyleWords / sizeof kStyleWords[0];
    return kStyleWords;
}
