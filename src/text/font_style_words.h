// The style words of font names: weights (fontconfig's scale, 0 to 215)
// and slants (0 roman, 100 italic, 110 oblique), in their fixed order.
#pragma once

#include <cstddef>
#include <cstdint>

struct vcFontStyleWord {
    const char* word;
    bool isWeight;  // else a slant
    int32_t value;
};

const vcFontStyleWord* FontStyleWords(size_t* count);
