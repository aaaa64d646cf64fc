/*
 * Matches loader names against "|"-separated lists, ignoring ASCII case, to decide which loaders
 * may serve a request. A null, empty or "default" list is settled before its items are looked at:
 * it enters no plugin, allows every name and counts as listing none. ActivateLoaders extends the
 * loader list of a capability, and SkipLoaderPlugin later relies on the activatedByList mark it
 * leaves on a plugin.
 */
#include "core/streams/loader_lists.h"

#include <cstring>

#include "core/streams/adapters.h"

namespace {

int LowerAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

// Text a is bounded by its length and needs no NUL, so an item can be compared inside its list.
// Both must end together: "nat" does not match "native".
bool EqualNoCase(const char* a, size_t aLength, const char* b) {
    size_t i = 0;
    for (; i < aLength && b[i]; ++i) {
        if (LowerAscii(static_cast<unsigned char>(a[i])) != LowerAscii(static_cast<unsigned char>(b[i])))
            return false;
    }
    return i == aLength && !b[i];
}

bool IsDefaultList(const char* list) {
    return !list || !*list || EqualNoCase(list, strlen(list), "default");
}

// Calls visit(item, length) for every "|"-separated item, cut to 255
// characters; stops when visit returns true.
template <typename Visit>
bool ForEachItem(const char* list, Visit visit) {
    const char* p = list;
    for (;;) {
        const char* end = strchr(p, '|');
        size_t length = end ? static_cast<size_t>(end - p) : strlen(p);
        if (visit(p, length > 255 ? 255 : length)) return true;
        if (!end) return false;
        // Empty items are visited too: "a||b" gives lengths 1, 0 and 1.
        p = end + 1;
    }
}

}  // namespace

void ActivateLoaders(const char* list, uint32_t capability) {
    vcAdapterNode** head = GetLoaderList(capability);
    if (!head || IsDefaultList(list)) return;
    ForEachItem(list, [&](const char* item, size_t length) {
        if (EqualNoCase(item, length, "plugin") || EqualNoCase(item, length, "native") ||
            EqualNoCase(item, length, "inbuilt"))
            return false;
        char name[256];
        // ForEachItem caps the length at 255, so the NUL still fits in the 256 bytes.
        std::memcpy(name, item, length);
        name[length] = '\0';
        vcPluginInfo* info = FindLoadedPlugin(name);
        if (!info || !(info->capabilities & capability)) return false;
        // A plugin already present returns before the mark below, so one that got in another way
        // does not count as entered by a list.
        for (vcAdapterNode* node = *head; node; node = node->next) {
            if (node->info == info) return false;
        }
        if (AppendAdapterNode(head, info) == 0) info->activatedByList = 1;
        return false;
    });
}

int IsLoaderAllowed(const char* list, const char* name, uint32_t wildcard) {
    if (IsDefaultList(list)) return 1;
    bool builtin = EqualNoCase(name, strlen(name), "native") || EqualNoCase(name, strlen(name), "inbuilt");
    return ForEachItem(list, [&](const char* item, size_t length) {
        if (length == strlen(name) && EqualNoCase(item, length, name)) return true;
        // With the wildcard, "native|plugin" allows "foo" but not "inbuilt", which has to be named
        // itself.
        return !builtin && wildcard && EqualNoCase(item, length, "plugin");
    }) ? 1 : 0;
}

bool SkipLoaderPlugin(const vcPluginInfo* info, const char* loaders, uint32_t capability, bool listedRule) {
    if (info->disabled || !info->moduleName) return true;
    if ((GetAdapterFlags(info, capability) & 0x1) && !info->required) return true;
    if (!IsLoaderAllowed(loaders, info->moduleName, 1)) return true;
    // With listedRule, a default list also passes over plugins entered by a list, since
    // IsLoaderListed gives 0 for it.
    return listedRule && info->activatedByList && !IsLoaderListed(loaders, info->moduleName);
}

int IsLoaderListed(const char* list, const char* name) {
    if (IsDefaultList(list)) return 0;
    return IsLoaderAllowed(list, name, 0);
}

int IsBuiltinLoaderName(const char* name) {
    if (!name || !*name) return 1;
    size_t length = strlen(name);
    return (EqualNoCase(name, length, "default") || EqualNoCase(name, length, "inbuilt") ||
            EqualNoCase(name, length, "native")) ? 1 : 0;
}

const char* GetLoaderName(intptr_t loader) {
    if (loader == LOADER_INBUILT) return "inbuilt";
    if (loader == LOADER_NATIVE) return "native";
    return reinterpret_cast<const vcPluginInfo*>(loader)->moduleName;
}
