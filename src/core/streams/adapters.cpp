/*
 * Keeps one linked list of plugins per capability and lets callers walk a list while plugins come
 * and go. New nodes go to the tail, so walks meet plugins in registration order. A walk counter
 * shared by the lists decides how a plugin leaves: with no walk under way its nodes are freed at
 * once, otherwise their info is set to null and the end of the last walk sweeps them. Removing a
 * node leaves its vcPluginInfo in place.
 */
#include "core/streams/adapters.h"

#include "core/applet/applet_version.h"
#include "core/runtime/memory.h"
#include "core/streams/dir_stream.h"
#include "core/streams/file_stream.h"

namespace {

struct vcAdapterListState {
    vcAdapterNode* image;
    vcAdapterNode* anim;
    vcAdapterNode* sound;
    vcAdapterNode* video;
    vcAdapterNode* file;
    vcAdapterNode* dir;
    vcAdapterNode* network;
    int walks;           // walks under way
    bool marked;         // nodes unregistered during a walk wait to be freed
};

vcAdapterListState* GetAdapterListState() {
    static vcAdapterListState state;
    return &state;
}

uint32_t* FlagsWord(vcPluginInfo* info, uint32_t capability) {
    switch (capability) {
    case PLUGINCAPS_FILEADAPTER: return &info->fileAdapterFlags;
    case PLUGINCAPS_DIRADAPTER: return &info->dirAdapterFlags;
    case PLUGINCAPS_IMAGE: return &info->imageLoaderFlags;
    case PLUGINCAPS_ANIM: return &info->animLoaderFlags;
    case PLUGINCAPS_SOUND: return &info->soundLoaderFlags;
    case PLUGINCAPS_VIDEO: return &info->videoLoaderFlags;
    case PLUGINCAPS_NETWORKADAPTER: return &info->networkAdapterFlags;
    default: return nullptr;
    }
}

void FreeList(vcAdapterNode** head) { FreeHostList(*head); }

// The sweep, UnregisterAdapterEverywhere and FreeAdapterLists go by this table, so a capability
// that GetLoaderList knows but this lacks would keep its nodes.
constexpr uint32_t kListCapabilities[] = {PLUGINCAPS_IMAGE,       PLUGINCAPS_ANIM,       PLUGINCAPS_SOUND,
                                          PLUGINCAPS_VIDEO,       PLUGINCAPS_FILEADAPTER, PLUGINCAPS_DIRADAPTER,
                                          PLUGINCAPS_NETWORKADAPTER};

// Unlinks and frees the nodes whose info is `info` (null: the marked ones).
void RemoveNodes(vcAdapterNode** link, const vcPluginInfo* info) {
    while (*link) {
        vcAdapterNode* node = *link;
        // After a removal link stays put, because it already holds the following node;
        // neighbouring matches both go, and the head needs no special case.
        if (node->info == info) {
            *link = node->next;
            FreeHostMem(node);
        } else {
            link = &node->next;
        }
    }
}

}  // namespace

vcAdapterNode** GetLoaderList(uint32_t capability) {
    vcAdapterListState* s = GetAdapterListState();
    switch (capability) {
    case PLUGINCAPS_IMAGE: return &s->image;
    case PLUGINCAPS_ANIM: return &s->anim;
    case PLUGINCAPS_SOUND: return &s->sound;
    case PLUGINCAPS_VIDEO: return &s->video;
    case PLUGINCAPS_FILEADAPTER: return &s->file;
    case PLUGINCAPS_DIRADAPTER: return &s->dir;
    case PLUGINCAPS_NETWORKADAPTER: return &s->network;
    default: return nullptr;
    }
}

vcErrorCode AppendAdapterNode(vcAdapterNode** head, vcPluginInfo* info) {
    if (!CheckAppletVersion(6, 0)) return ERR_OLDAPPLET;
    // The block must come zeroed, as next is not set here and has to end the list.
    auto* node = static_cast<vcAdapterNode*>(AllocHostMem(sizeof(vcAdapterNode), 1));
    if (!node) return ERR_MEM;
    node->info = info;
    vcAdapterNode** tail = head;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
    return 0;
}

vcErrorCode RegisterAdapter(vcPluginInfo* info, uint32_t capability) {
    vcAdapterNode** head = GetLoaderList(capability);
    if (!head) return ERR_WRONGUSAGE;
    return AppendAdapterNode(head, info);
}

void UnregisterAdapter(vcPluginInfo* info, uint32_t capability) {
    vcAdapterNode** head = GetLoaderList(capability);
    // A null info would match the marked nodes, so it is turned away here.
    if (!head || !info) return;
    vcAdapterListState* s = GetAdapterListState();
    // The count covers all lists: a walk over file adapters also delays removal from the image
    // list.
    if (s->walks == 0) {
        RemoveNodes(head, info);
        return;
    }
    // A walker may stand on one of these nodes: mark them, free them later.
    for (vcAdapterNode* node = *head; node; node = node->next) {
        if (node->info != info) continue;
        node->info = nullptr;
        s->marked = true;
    }
}

void UnregisterAdapterEverywhere(const vcPluginInfo* info) {
    for (uint32_t cap : kListCapabilities) UnregisterAdapter(const_cast<vcPluginInfo*>(info), cap);
}

vcAdapterWalk::vcAdapterWalk(uint32_t capability) {
    vcAdapterNode** head = GetLoaderList(capability);
    // An unknown capability gives an empty walk, which is still counted so that the destructor's
    // decrement balances.
    next_ = head ? *head : nullptr;
    ++GetAdapterListState()->walks;
}

vcAdapterWalk::~vcAdapterWalk() {
    vcAdapterListState* s = GetAdapterListState();
    // With two nested walks the count goes 2, 1, 0, and only the step to 0 sweeps, since the outer
    // walk may still hold a marked node in next_.
    if (--s->walks > 0 || !s->marked) return;
    s->marked = false;
    for (uint32_t cap : kListCapabilities) RemoveNodes(GetLoaderList(cap), nullptr);
}

vcPluginInfo* vcAdapterWalk::Next() {
    while (next_ && !next_->info) next_ = next_->next;
    if (!next_) return nullptr;
    vcPluginInfo* info = next_->info;
    // Steps on before the caller runs the plugin. With A and B listed, a plugin C registered while
    // A is handled is still reached; registered while B is handled it is not, as next_ is null by
    // then.
    next_ = next_->next;
    return info;
}

vcErrorCode SetAdapterFlags(vcPluginInfo* info, uint32_t capability, uint32_t flags) {
    if (uint32_t* word = FlagsWord(info, capability)) *word = flags;
    return 0;
}

uint32_t GetAdapterFlags(const vcPluginInfo* info, uint32_t capability) {
    uint32_t* word = FlagsWord(const_cast<vcPluginInfo*>(info), capability);
    return word ? *word : 0;
}

const char* GetFileAdapterName(const vcFileStream* stream) {
    return stream->adapter ? stream->adapter->moduleName : nullptr;
}

const char* GetDirAdapterName(const vcDirStream* stream) {
    if (stream->dirAdapter) return stream->dirAdapter->moduleName;
    if (stream->fileAdapter) return stream->fileAdapter->moduleName;
    return nullptr;
}

uint32_t GetFileStreamFlags(const vcFileStream* stream) {
    return stream->adapterFlags;
}

int IsStreamFile(const vcFileStream* stream) {
    return (stream->adapterFlags & FILESTREAM_NOSEEK) ? 1 : 0;
}

// No walk may be alive here, or its next_ would point at a freed node.
void FreeAdapterLists() {
    for (uint32_t cap : kListCapabilities) FreeList(GetLoaderList(cap));
    GetAdapterListState()->marked = false;
}
