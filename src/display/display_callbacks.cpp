/*
 * Keeps the plugin callbacks hooked to each display and delivers output messages to them. Adding,
 * finding and removing nodes work under the list lock, while a walk releases it around each call,
 * so a callback may add or remove nodes itself. The node's called, inUse and removed fields make
 * this work: a walk marks the nodes it has served, and a node removed during its call is freed
 * once that call returns. The attribute query turns a window handle or a node into a display and
 * writes its answers through the tag values.
 */
#include "display/display_callbacks.h"

#include "core/host/foreign.h"
#include "core/runtime/memory.h"
#include "display/events/handler_registry.h"
#include "media/video/video_list.h"
#include "scene/bgpic.h"
#include "surface/display_adapter.h"

namespace {

bool VideoPlaysOnDisplay(const vcDisplay* display) {
    for (vcVideo* v = FirstVideo(); v; v = NextVideo(v))
        if (v->display == display && !v->inLayer && v->state != VIDEOSTATE_STOPPED) return true;
    return false;
}

bool HasScaledSize(const vcDisplay* d) {
    return (d->autoScale || d->layerScale) && d->scaleWidth > 0 && d->scaleHeight > 0;
}

void Answer(uintptr_t where, int32_t value) {
    if (where) *reinterpret_cast<int32_t*>(where) = value;
}

// Unlinks the node from the display's list; the caller holds the lock.
bool Unlink(vcDisplay* display, vcDisplayCallback* node) {
    // p addresses the link that leads to the node, so the head is unlinked like any other node.
    for (vcDisplayCallback** p = &display->callbacks; *p; p = &(*p)->next) {
        if (*p == node) {
            *p = node->next;
            return true;
        }
    }
    return false;
}

// Compares addresses and reads only listed nodes, so a pointer that no list holds gives null
// without being dereferenced. The caller holds the list lock.
vcDisplay* HolderOf(const vcDisplayCallback* node) {
    for (vcDisplay* d = FirstDisplay(); d; d = NextDisplay(d))
        for (vcDisplayCallback* n = d->callbacks; n; n = n->next)
            if (n == node) return d;
    return nullptr;
}

int32_t Invoke(vcDisplayCallback* node, int32_t message, void* data) {
    if (node->foreign)
        return static_cast<int32_t>(CallForeignPlugin(reinterpret_cast<void*>(node->function), 4, node,
                                                      message, data, node->userData));
    return node->function(node, message, data, node->userData);
}

}  // namespace

vcDisplayCallback* AddDisplayCallback(vcObjectId id, vcDisplayCallbackFn function, void* userData,
                                      const vcTagItem* tags, uint32_t foreign) {
    vcDisplay* d;
    if (FindDisplayById(id, &d)) return nullptr;
    const vcBGPic* bgpic = d->bgpic;
    // 0xFFFFFFFF means that no key colour is set; any other value counts as transparency.
    if (bgpic && (bgpic->keyColor != 0xFFFFFFFFu || bgpic->mask || bgpic->alpha)) return nullptr;
    if (d->hardwareDoubleBuffer || VideoPlaysOnDisplay(d)) return nullptr;
    // next, inUse and removed are not set below and must start out zero, which rests on this
    // allocation.
    auto* node = static_cast<vcDisplayCallback*>(AllocHostMem(sizeof(vcDisplayCallback), 1));
    if (!node) return nullptr;
    node->function = function;
    node->userData = userData;
    node->foreign = foreign;
    node->display = d;
    // With a 640x480 picture, autoScale on and a scale size of 1280x960, the width and height tags
    // answer 1280 and 960, while the picture tags still answer 640 and 480. If either scale
    // dimension is 0, all four answer the picture size.
    const int32_t pictureWidth = bgpic ? bgpic->width : d->width;
    const int32_t pictureHeight = bgpic ? bgpic->height : d->height;
    for (const vcTagItem* t = tags; t && t->tag; ++t) {
        switch (t->tag) {
        case DISPLAYCBTAG_WIDTH: Answer(t->value, HasScaledSize(d) ? d->scaleWidth : pictureWidth); break;
        case DISPLAYCBTAG_HEIGHT: Answer(t->value, HasScaledSize(d) ? d->scaleHeight : pictureHeight); break;
        case DISPLAYCBTAG_VBLANK: node->wantsVBlank = t->value != 0; break;
        case DISPLAYCBTAG_REFRESHMODE: node->needsRefreshMode = t->value != 0; break;
        case DISPLAYCBTAG_UNSCALED: node->wantsUnscaled = t->value != 0; break;
        case DISPLAYCBTAG_PICTUREWIDTH: Answer(t->value, pictureWidth); break;
        case DISPLAYCBTAG_PICTUREHEIGHT: Answer(t->value, pictureHeight); break;
        default: break;
        }
    }
    // The node is linked last, so a walk on another thread never meets it with its tags half
    // applied.
    LockDisplayList();
    vcDisplayCallback** tail = &d->callbacks;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
    UnlockDisplayList();
    return node;
}

void RemoveDisplayCallback(vcDisplayCallback* node) {
    if (!node) return;
    LockDisplayList();
    if (vcDisplay* d = HolderOf(node)) {
        // A node being called stays linked with removed set: walks no longer pick it, but the one
        // inside the call can still use its memory.
        if (node->inUse) {
            node->removed = 1;  // the walk calling it frees it
        } else {
            Unlink(d, node);
            FreeHostMem(node);
        }
    }
    UnlockDisplayList();
}

vcDisplay* FindDisplayOfCallback(const vcDisplayCallback* node) {
    if (!node) return nullptr;
    LockDisplayList();
    vcDisplay* d = HolderOf(node);
    UnlockDisplayList();
    return d;
}

namespace {

void WalkCallbacks(vcDisplay* display, int32_t message, void* data, int vblankOnly, vcCallbackPrepareFn prepare,
                   void* context) {
    LockDisplayList();
    for (vcDisplayCallback* n = display->callbacks; n; n = n->next) n->called = 0;
    // Each round searches again from the head, because nodes may have been added or freed while
    // the lock was released and a remembered next pointer could be stale.
    for (;;) {
        vcDisplayCallback* node = display->callbacks;
        while (node && (node->called || node->removed || (vblankOnly && !node->wantsVBlank))) node = node->next;
        if (!node) break;
        node->called = 1;
        // A count and not a flag, since several walks may be inside the same node; the last one to
        // return frees it.
        ++node->inUse;
        UnlockDisplayList();
        if (prepare) prepare(node, data, context);
        Invoke(node, message, data);
        LockDisplayList();
        if (--node->inUse == 0 && node->removed) {
            Unlink(display, node);
            FreeHostMem(node);
        }
    }
    UnlockDisplayList();
}

}  // namespace

void CallDisplayCallbacks(vcDisplay* display, int32_t message, void* data, int vblankOnly) {
    WalkCallbacks(display, message, data, vblankOnly, nullptr, nullptr);
}

void CallDisplayCallbacksPrepared(vcDisplay* display, int32_t message, void* data, vcCallbackPrepareFn prepare,
                                  void* context) {
    WalkCallbacks(display, message, data, 0, prepare, context);
}

void FreeDisplayCallbacks(vcDisplay* display) {
    LockDisplayList();
    // Detaches the whole chain under the lock and frees it outside. inUse is not consulted, so no
    // walk may be inside a callback of this display.
    vcDisplayCallback* n = display->callbacks;
    display->callbacks = nullptr;
    UnlockDisplayList();
    while (n) {
        vcDisplayCallback* next = n->next;
        FreeHostMem(n);
        n = next;
    }
}

void NotifyDisplaySizeChanged(vcDisplay* display, int32_t width, int32_t height) {
    int32_t block[2] = {width, height};
    CallDisplayCallbacks(display, DISPLAYCB_SIZE, block);
}

int32_t QueryDisplayAttrs(void* handle, const vcTagItem* tags) {
    bool byNode = false;
    // Tag 10 may stand anywhere in the list and decides what the handle is, so it is looked for
    // before the handle is used.
    for (const vcTagItem* t = tags; t && t->tag; ++t)
        if (t->tag == 10 && t->value) byNode = true;
    vcDisplay* d = byNode ? FindDisplayOfCallback(static_cast<vcDisplayCallback*>(handle))
                          : FindDisplayByWindow(handle);
    if (!d) return -1;
    const vcBGPic* bgpic = d->bgpic;
    int32_t answered = 0;
    for (const vcTagItem* t = tags; t && t->tag; ++t) {
        auto* out = reinterpret_cast<int32_t*>(t->value);
        switch (t->tag) {
        case 1: *out = d->width; break;
        case 2: *out = d->height; break;
        case 3: *out = bgpic ? bgpic->width : d->width; break;
        case 4: *out = bgpic ? bgpic->height : d->height; break;
        case 5: *reinterpret_cast<uint32_t*>(t->value) = DisplayAdapterFlags(); break;
        case 6: *out = d->scaleWidth; break;
        case 7: *out = d->scaleHeight; break;
        case 8: *out = int32_t(d->smoothScale); break;
        case 9: *out = IsHandlerSet(d->handlers[HANDLER_ONDROPFILE]); break;
        case 10: break;
        case 11: *reinterpret_cast<double*>(t->value) = d->coordScaling ? d->scaleFactor : 1.0; break;
        // Unknown tags skip the count, but tag 10 is counted although it writes nothing: tags 1,
        // 10 and 99 return 2.
        default: continue;
        }
        ++answered;
    }
    return answered;
}
