/*
 * Keeps a singly linked list of plugins in which a loaded plugin is marked by a handle that points
 * to its info record. AppendPluginNode adds at the tail, AddLoadedPlugin builds on it and attaches
 * a handle, and the lookups walk from the head, so the earliest match wins. FindLoadedPlugin alone
 * skips disabled plugins; it is registered as the finder for loader lists during static
 * initialisation. The list takes no lock. LoadPluginFile passes its request to an installed
 * function pointer.
 */
#include "core/runtime/plugin_list.h"

#include <cstring>

#include "core/errors/error_codes.h"
#include "core/runtime/memory.h"
#include "core/streams/loader_lists.h"
#include "core/text/encoding.h"
#include "core/text/strings_bounded.h"

namespace {

vcPluginListState& State() {
    static vcPluginListState state{};
    return state;
}

// The tests must run in this order, because a deferred node has no handle to follow.
bool IsLoadedEnabled(const vcPluginNode* node) {
    return node->handle && node->handle->info && !node->handle->info->disabled;
}

}  // namespace

vcPluginListState* GetPluginListState() { return &State(); }

const char* FileNameOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

vcPluginNode* AppendPluginNode(const char* name, const char* path) {
    auto* node = static_cast<vcPluginNode*>(AllocHostMem(sizeof(vcPluginNode), 1));
    if (!node) return nullptr;
    CopyStringBounded(node->name, sizeof node->name, name);
    CopyStringBounded(node->path, sizeof node->path, path);
    // Walking the address of each link, not the nodes, lets an empty list and a filled one end in
    // the same store.
    vcPluginNode** tail = &State().pluginList;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
    return node;
}

vcPluginNode* FindPluginNode(const char* name) {
    for (vcPluginNode* n = State().pluginList; n; n = n->next)
        if (CompareNoCase(n->name, name) == 0) return n;
    return nullptr;
}

vcPluginNode* FindPluginNodeByInfo(const vcPluginInfo* info) {
    for (vcPluginNode* n = State().pluginList; n; n = n->next)
        if (n->handle && n->handle->info == info) return n;
    return nullptr;
}

vcPluginInfo* GetPluginInfo(vcPluginHandle* handle) { return handle->info; }

// The first pass sizes the block and the second fills it. With A loaded, B deferred and C loaded,
// count is 2: element 0 holds A and points to element 1, which holds C and a null next.
vcPluginArrayElement* GetPluginArray() {
    size_t count = 0;
    for (vcPluginNode* n = State().pluginList; n; n = n->next) count += n->handle ? 1 : 0;
    if (!count) return nullptr;
    auto* array = static_cast<vcPluginArrayElement*>(AllocHostMem(count * sizeof(vcPluginArrayElement), 1));
    if (!array) return nullptr;
    size_t i = 0;
    for (vcPluginNode* n = State().pluginList; n; n = n->next) {
        if (!n->handle) continue;
        array[i].info = n->handle->info;
        array[i].next = i + 1 < count ? &array[i + 1] : nullptr;
        ++i;
    }
    return array;
}

void FreePluginArray(vcPluginArrayElement* array) { FreeHostMem(array); }

// Only the low 32 bits are kept. Nonzero hides the plugin from FindLoadedPlugin, while
// GetPluginArray still lists it.
void SetPluginDisabled(vcPluginInfo* info, intptr_t value) { info->disabled = static_cast<uint32_t>(value); }

void SetPluginUserWord2(vcPluginInfo* info, intptr_t value) { info->userWord = value; }

intptr_t GetPluginUserWord(vcPluginInfo* info) { return info->userWord; }

int AddLoadedPlugin(vcPluginInfo* info) {
    // The handle is allocated before the node, so running out of memory at either step leaves the
    // list as it was.
    auto* handle = static_cast<vcPluginHandle*>(AllocHostMem(sizeof(vcPluginHandle), 1));
    vcPluginNode* node = handle ? AppendPluginNode(info->moduleName ? info->moduleName : "", "") : nullptr;
    if (!node) {
        FreeHostMem(handle);
        return ERR_MEM;
    }
    handle->capabilities = info->capabilities;
    // The pointer is stored, not a copy, so the record must outlive the node.
    handle->info = info;
    node->handle = handle;
    node->capabilities = info->capabilities;
    return 0;
}

void RemoveLoadedPlugin(vcPluginInfo* info) {
    for (vcPluginNode** at = &State().pluginList; *at; at = &(*at)->next) {
        vcPluginNode* node = *at;
        if (!node->handle || node->handle->info != info) continue;
        *at = node->next;
        FreeHostMem(node->handle);
        FreeHostMem(node);
        return;
    }
}

vcPluginInfo* FindLoadedPlugin(const char* moduleName) {
    for (vcPluginNode* n = State().pluginList; n; n = n->next) {
        if (!IsLoadedEnabled(n)) continue;
        const char* module = n->handle->info->moduleName;
        if (module && CompareNoCase(module, moduleName) == 0) return n->handle->info;
    }
    return nullptr;
}

void ResetLoadedPlugins() {
    vcPluginNode* node = State().pluginList;
    State().pluginList = nullptr;
    while (node) {
        // Read before the node is freed.
        vcPluginNode* next = node->next;
        FreeHostMem(node->handle);
        FreeHostMem(node);
        node = next;
    }
}

namespace {

vcPluginFileLoader pluginFileLoader = nullptr;

}  // namespace

void SetPluginFileLoader(vcPluginFileLoader load) { pluginFileLoader = load; }

vcErrorCode LoadPluginFile(vcState* L, const vcPluginLoadRequest& request) {
    return pluginFileLoader ? pluginFileLoader(L, request) : ERR_UNSUPPORTEDFEAT;
}

namespace {

// Loader lists name plugins by module name and look them up here.
const bool kLoadedPluginFinderSet = (SetLoadedPluginFinder(FindLoadedPlugin), true);

}  // namespace
