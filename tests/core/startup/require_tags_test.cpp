/*
 * Checks the parser for requirement strings such as a[x=1] b[y=2], which hands back the tags of
 * one plugin as a linked list. A case parses its text, flattens the list to a string for
 * comparison and then frees it. Malformed text yields an error and no tags, while a plugin without
 * a group is no error and gives an empty list.
 */
#include "core/startup/require_tags.h"

#include <gtest/gtest.h>

#include <string>

#include "core/applet/applet_decls.h"

namespace {

// "name=number" or "name='text'" per tag, joined by blanks.
std::string Describe(const vcPluginOption* o) {
    std::string out;
    for (; o; o = o->next) {
        if (!out.empty()) out += ' ';
        out += o->name;
        out += o->stringValue ? "='" + std::string(o->stringValue) + "'" : "=" + std::to_string(int(o->number));
    }
    return out;
}

struct TagsCase {
    const char* text;
    const char* plugin;
    vcErrorCode code;
    const char* tags;
};

TEST(RequireTags, TagsOfTheFirstMatchingGroup) {
    const char* text = "a[x=1] b[y='two words',z=true]";
    // Unquoted values are typed by content: $10 is hexadecimal and gives 16, true and False give 1
    // and 0, and 2x is no complete number and stays text.
    const TagsCase cases[] = {
        {text, "b", 0, "y='two words' z=1"},
        {text, "a", 0, "x=1"},
        {text, "c", 0, ""},
        {text, "ab", 0, "x=1"},  // the group's name is compared over its own length
        {"p[e=, f=$10, g=False, h=2x]", "p", 0, "e='' f=16 g=0 h='2x'"},
        {"[x=1]", "a", ERR_REQUIRETAGFMT, ""},
        {"a b[x=1]", "a", ERR_REQUIRETAGFMT, ""},
        {"a[1=x]", "a", ERR_REQUIRETAGFMT, ""},
        {"a[x]", "a", ERR_REQUIRETAGFMT, ""},
        {"a[x='open]", "a", ERR_REQUIRETAGFMT, ""},
        {"a[x=1 y]", "a", ERR_REQUIRETAGFMT, ""},
        {"a[x=1;]", "a", 0, "x='1;'"},
        {"a[x=1", "a", ERR_REQUIRETAGFMT, ""},
        {"", "a", 0, ""},
    };
    for (const TagsCase& c : cases) {
        vcPluginOption* list = nullptr;
        EXPECT_EQ(BuildRequireTags(c.text, c.plugin, &list), c.code) << c.text << " / " << c.plugin;
        EXPECT_EQ(Describe(list), c.tags) << c.text << " / " << c.plugin;
        FreePluginOptions(list);
    }
}

}  // namespace
