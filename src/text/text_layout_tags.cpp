/*
 * Reads the inline format tags of a text one at a time: ReadTextTag takes the characters after a
 * '[', finds the tag by name, gathers its values and changes the caller's style and colour stack.
 * ReadValues walks a comma-separated list and has ParseTagValue turn each item into 32 bits, by
 * constant lookup or as a number literal. Nothing is kept here between calls, so the nesting of
 * colours lives in the caller's stack, while the other tags do not nest: one closing tag clears
 * the bit.
 */
#include "text/text_layout_tags.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "core/runtime/constants.h"
#include "core/text/number_literal.h"
#include "text/fonts/font_layer.h"
#include "text/text_style.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

const char* SkipBlanks(const char* p) {
    while (IsBlank(*p)) ++p;
    return p;
}

bool IsNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The first three values index the bits table in ReadTextTag, so they must stay first and in this
// order.
enum TagKind { TAG_BOLD, TAG_ITALIC, TAG_UNDERLINED, TAG_COLOR, TAG_SHADOW, TAG_EDGE, TAG_UNKNOWN };

TagKind KindOf(const char* name, size_t length) {
    struct Name {
        const char* text;
        TagKind kind;
    };
    static constexpr Name kNames[] = {{"b", TAG_BOLD},      {"i", TAG_ITALIC},      {"u", TAG_UNDERLINED},
                                      {"color", TAG_COLOR}, {"shadow", TAG_SHADOW}, {"edge", TAG_EDGE}};
    // The length is compared as well because the name is not NUL-terminated and a longer word such
    // as "bold" must not match "b".
    for (const Name& n : kNames)
        if (std::strlen(n.text) == length && strncasecmp(n.text, name, length) == 0)
            return n.kind;
    return TAG_UNKNOWN;
}

// Reads up to `most` values after '=' into values[]; *count gets how many.
vcErrorCode ReadValues(vcState* L, const char** at, uint32_t* values, int most, int* count) {
    const char* p = *at;
    *count = 0;
    for (;;) {
        p = SkipBlanks(p);
        int used = 0;
        vcErrorCode err = 0;
        values[(*count)++] = ParseTagValue(L, p, &used, &err);
        if (err) return err;
        p = SkipBlanks(p + used);
        // A comma after the last permitted value is left unread, so [color=1,2] returns one value
        // and ReadTextTag then stops at the comma with ERR_SQBRACKETCLOSE. Within the limit a
        // comma must be followed by a value: [edge=1,] is an error.
        if (*p != ',' || *count == most) break;
        ++p;
    }
    *at = p;
    return 0;
}

}  // namespace

uint32_t ParseTagValue(vcState* L, const char* text, int* consumed, vcErrorCode* error) {
    *consumed = 0;
    *error = 0;
    double value = 0;
    if (*text == '#') {
        const char* string = nullptr;
        if (vcErrorCode err = LookupConstantName(L, text, consumed, &string, &value)) {
            *error = err;
            return 0;
        }
        if (string) {
            *error = ERR_VALUEEXPECTED;
            return 0;
        }
    } else if (*text == '"') {
        *error = ERR_VALUEEXPECTED;
        return 0;
    } else {
        vcErrorCode err = 0;
        value = ParseNumberLiteral(text, consumed, &err);
        if (err || *consumed == 0) {
            *error = ERR_VALUEEXPECTED;
            return 0;
        }
    }
    // Out-of-range numbers are clamped because casting them from double would be undefined; NaN
    // fails the comparison and gives 0x80000000. In range, 12.5 becomes 12 and -1 becomes
    // 0xFFFFFFFF.
    if (!std::isfinite(value)) return value > 0 ? 0xFFFFFFFFu : 0x80000000u;
    value = std::trunc(value);
    if (value >= 4294967295.0) return 0xFFFFFFFFu;
    if (value >= 2147483648.0) return uint32_t(value);
    if (value <= -2147483648.0) return 0x80000000u;
    return uint32_t(int32_t(value));
}

vcErrorCode ReadTextTag(vcState* L, const char* text, vcTextStyle* style, vcColourStack* colours,
                        size_t* consumed) {
    const char* p = SkipBlanks(text);
    const bool closing = *p == '/';
    if (closing) p = SkipBlanks(p + 1);
    const char* name = p;
    while (IsNameChar(*p)) ++p;
    const size_t nameLength = size_t(p - name);
    const TagKind kind = KindOf(name, nameLength);
    if (kind == TAG_UNKNOWN) return ERR_UNKTEXTFMT;
    if (nameLength == 1 && !(IsBlank(*p) || *p == ']' || *p == 0)) return ERR_UNKTEXTFMT;
    p = SkipBlanks(p);

    uint32_t values[3] = {0, 0, 0};
    int count = 0;
    // Closing tags take no values: in [/color=5] the '=' is left standing and fails the bracket
    // test below.
    if (!closing && *p == '=' && (kind == TAG_COLOR || kind == TAG_SHADOW || kind == TAG_EDGE)) {
        ++p;
        const int most = kind == TAG_COLOR ? 1 : kind == TAG_SHADOW ? 3 : 2;
        if (vcErrorCode err = ReadValues(L, &p, values, most, &count)) return err;
    } else if (!closing && kind == TAG_COLOR) {
        return ERR_TEXTARG;
    }
    if (*p != ']') return ERR_SQBRACKETCLOSE;
    *consumed = size_t(p + 1 - text);

    const uint32_t bits[] = {FONTSTYLE_BOLD, FONTSTYLE_ITALIC, FONTSTYLE_UNDERLINED};
    switch (kind) {
    case TAG_BOLD:
    case TAG_ITALIC:
    case TAG_UNDERLINED:
        if (closing) style->flags &= ~bits[kind];
        else style->flags |= bits[kind];
        return 0;
    case TAG_COLOR:
        if (closing) {
            if (colours->count == 0) return ERR_TEXTSYNTAX;
            style->colour = colours->entries[--colours->count];
        } else {
            // Pushing the colour in force lets [/color] bring back the enclosing one: after
            // [color=1][color=2], the first [/color] returns to 1.
            colours->entries[colours->count++] = style->colour;
            style->colour = values[0];
        }
        return 0;
    case TAG_SHADOW: {
        if (closing) {
            style->flags &= ~FONTSTYLE_SHADOW;
            return 0;
        }
        // Without a second value the style's present size is used, so a plain [shadow] works if
        // that size is valid. The test comes before the first write, so a refused tag leaves the
        // style as it was.
        const int32_t size = count > 1 ? int32_t(values[1]) : style->shadowSize;
        if (size < 1 || size > 64) return ERR_WRONGUSAGE;
        if (count > 0) style->shadowColour = values[0];
        style->shadowSize = size;
        if (count > 2) style->shadowDirection = values[2] & 0xFF;
        style->flags |= FONTSTYLE_SHADOW;
        return 0;
    }
    case TAG_EDGE: {
        if (closing) {
            style->flags &= ~FONTSTYLE_EDGE;
            return 0;
        }
        // The kept size is checked as well: tags allow thinner borders than
        // SetFontStyle.
        const int32_t size = count > 1 ? int32_t(values[1]) : style->borderSize;
        if (size < 1 || size > 8) return ERR_WRONGUSAGE;
        if (count > 0) style->borderColour = values[0];
        style->borderSize = size;
        style->flags |= FONTSTYLE_EDGE;
        return 0;
    }
    default: return ERR_UNKTEXTFMT;
    }
}
