/*
 * Turns bracketed tag text into a linked list of options for one plugin. BuildRequireTags walks
 * the groups from left to right and has ReadGroup collect the tags of each as plain strings, so a
 * group for another plugin is checked for syntax but makes no nodes. Only for the matching group
 * does NewOption turn each tag into a heap node, and only there is a value sorted into number or
 * string.
 */
#include "core/startup/require_tags.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "core/applet/applet_decls.h"
#include "core/text/number_literal.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
const char* SkipBlanks(const char* p) {
    while (IsBlank(*p)) ++p;
    return p;
}

struct Tag {
    std::string name, value;
};

// One calloc block holding the node and its texts, as FreePluginOptions frees it.
vcPluginOption* NewOption(const Tag& t) {
    // Both texts get room behind the node, terminators included: name "x" and value "12" add 2 + 3
    // bytes. The zeroed block leaves next null, which ends the list, and stringValue null unless
    // the value turns out to be a string.
    size_t size = sizeof(vcPluginOption) + t.name.size() + 1 + t.value.size() + 1;
    auto* o = static_cast<vcPluginOption*>(std::calloc(1, size));
    if (!o) return nullptr;
    char* text = reinterpret_cast<char*>(o + 1);
    o->name = text;
    std::memcpy(text, t.name.c_str(), t.name.size() + 1);
    if (!strcasecmp(t.value.c_str(), "true")) {
        o->number = 1;
    } else if (!strcasecmp(t.value.c_str(), "false")) {
        o->number = 0;
    } else {
        int consumed = 0;
        vcErrorCode err = 0;
        o->number = ParseNumberLiteral(t.value.c_str(), &consumed, &err);
        // A number must use up the whole value; if the parser stops after 2 of 5 characters, the
        // text is kept as a string.
        if (err || static_cast<size_t>(consumed) != t.value.size()) {
            o->stringValue = text + t.name.size() + 1;
            std::memcpy(o->stringValue, t.value.c_str(), t.value.size() + 1);
        }
    }
    return o;
}

// Reads the tags of one group from behind its '[' up to and past its ']'.
vcErrorCode ReadGroup(const char** cursor, std::vector<Tag>* tags) {
    const char* p = *cursor;
    for (;;) {
        p = SkipBlanks(p);
        // This also refuses an empty group such as a[] and a comma with no tag behind it.
        if (!IsLetter(*p)) return ERR_REQUIRETAGFMT;
        const char* name = p;
        while (*p && *p != '=') ++p;
        if (*p != '=') return ERR_REQUIRETAGFMT;
        Tag t;
        t.name.assign(name, p - name);
        p = SkipBlanks(p + 1);
        if (*p == '\'') {
            // Between quotes a comma, a blank or ']' is plain text. There is no escape, so the
            // next quote ends the value.
            const char* end = std::strchr(p + 1, '\'');
            if (!end) return ERR_REQUIRETAGFMT;
            t.value.assign(p + 1, end - p - 1);
            p = end + 1;
        } else if (*p != ',' && *p != ']') {
            const char* start = p;
            while (*p && *p != ',' && *p != ']' && !IsBlank(*p)) ++p;
            if (!*p) return ERR_REQUIRETAGFMT;
            t.value.assign(start, p - start);
        }
        tags->push_back(t);
        p = SkipBlanks(p);
        if (*p == ']') {
            *cursor = p + 1;
            return 0;
        }
        if (*p != ',') return ERR_REQUIRETAGFMT;
        ++p;
    }
}

}  // namespace

vcErrorCode BuildRequireTags(const char* text, const char* pluginName, vcPluginOption** list) {
    *list = nullptr;
    const char* p = text ? text : "";
    for (;;) {
        const char* open = std::strchr(p, '[');
        if (!open) return 0;
        if (open == p) return ERR_REQUIRETAGFMT;
        const char* start = SkipBlanks(p);
        const char* end = open;
        while (end > start && IsBlank(end[-1])) --end;
        for (const char* c = start; c < end; ++c)
            if (IsBlank(*c)) return ERR_REQUIRETAGFMT;
        std::string group(start, end - start);
        const char* cursor = open + 1;
        std::vector<Tag> tags;
        if (vcErrorCode err = ReadGroup(&cursor, &tags)) return err;
        // Only as many characters as the group name has are compared: "al" matches plugin "Alpha",
        // but "alphabet" does not match "alpha".
        if (!strncasecmp(group.c_str(), pluginName, group.size())) {
            // tail points at the link to fill next, so nodes are appended in text order and the
            // list stays terminated if an allocation fails halfway.
            vcPluginOption** tail = list;
            for (const Tag& t : tags) {
                vcPluginOption* o = NewOption(t);
                if (!o) {
                    FreePluginOptions(*list);
                    *list = nullptr;
                    return ERR_MEM;
                }
                *tail = o;
                tail = &o->next;
            }
            return 0;
        }
        p = cursor;
    }
}
