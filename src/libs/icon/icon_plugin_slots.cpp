/*
 * Builds image nodes for plugins from an icon found by id: either a list with the images of every
 * entry, or one image fitted to a scale. Both ways look the icon up first, then copy bitmap
 * entries and render vector ones. The nodes carry their own pixels and go back through
 * FreeIconImages.
 */
#include "libs/icon/icon_plugin_slots.h"

#include <cmath>
#include <cstdlib>

#include "core/runtime/memory.h"
#include "display/x11/x11_connection.h"
#include "libs/icon/icon.h"
#include "media/codecs/image_source.h"
#include "platform/image_nodes.h"
#include "surface/effects/scale_bitmap.h"

namespace {

vcIcon* FindPluginIcon(const vcPluginObjectId* id) {
    vcIcon* icon = nullptr;
    if (!id || FindIconById(vcObjectId{id->number, id->pointer}, &icon)) return nullptr;
    return icon;
}

uint32_t EntryFlags(const vcIconEntry* e, bool selected) {
    return (e->standard ? IMAGENODE_STANDARD : 0u) | (selected ? IMAGENODE_SELECTED : 0u) |
           (e->hasAlpha ? 0u : IMAGENODE_NOALPHA);
}

// The picture rendered at width x height as a node.
vcImageNode* RenderVector(vcImageSource* source, int32_t width, int32_t height, uint32_t flags) {
    int32_t ownWidth = 0, ownHeight = 0;
    GetImageSourceSize(source, &ownWidth, &ownHeight);
    // The source's own size divides the requested one below, so a size under 1 is refused first.
    if (ownWidth < 1 || ownHeight < 1 || !IconImageBytes(width, height)) return nullptr;
    vcImageFrameRequest request{};
    // A 32 x 32 picture wanted at 48 x 24 gets the factors 1.5 and 0.75, so the two axes may
    // stretch differently.
    request.matrix[0] = double(width) / ownWidth;
    request.matrix[3] = double(height) / ownHeight;
    request.width = width;
    request.height = height;
    request.wantPixels = 1;
    vcImageFrameResult result{};
    if (GetImageSourceFrame(nullptr, source, &request, &result) || !result.pixels) return nullptr;
    return CopyImageNode(result.pixels, result.width, result.height, result.rowLength, flags);
}

// Node of one image of an entry (vector entries rendered at their size).
vcImageNode* EntryImage(const vcIconEntry* e, bool selected) {
    const uint32_t flags = EntryFlags(e, selected);
    if (e->vectorSource) return RenderVector(selected ? e->vectorSelected : e->vectorSource, e->width, e->height, flags);
    return CopyImageNode(selected ? e->selected : e->normal, e->width, e->height, e->width, flags);
}

vcImageNode* Scaled(const vcIcon* icon, const double* scaleArg, uint32_t flags) {
    // An icon without entries leaves this null and gives no image.
    const vcIconEntry* reference = icon->entries;
    for (const vcIconEntry* e = icon->entries; e; e = e->next)
        if (e->standard) {
            reference = e;
            break;
        }
    if (!reference) return nullptr;
    double scale = 1.0;
    if (scaleArg) scale = *scaleArg;
    else GetDisplayScale(&scale);
    // Computed and range-checked as doubles, because converting an oversized double to int32_t is
    // undefined. A width of 24 at scale 1.3 is 31.2 and becomes 31. The negated test also refuses
    // a NaN scale.
    const double w = std::trunc(reference->width * scale), h = std::trunc(reference->height * scale);
    if (!(w >= 1 && h >= 1 && w <= INT32_MAX && h <= INT32_MAX)) return nullptr;
    const int32_t width = int32_t(w), height = int32_t(h);
    const bool selected = flags & ICONSCALE_SELECTED;
    if (reference->vectorSource) {
        vcImageSource* source = selected ? reference->vectorSelected : reference->vectorSource;
        return source ? RenderVector(source, width, height, EntryFlags(reference, selected)) : nullptr;
    }
    // The reference entry exists, so the loop below always finds a best one. Only widths are
    // compared: for a wanted 40, entries of 32 and 48 are both 8 away and the strict comparison
    // keeps the one earlier in the list.
    const vcIconEntry* best = nullptr;
    int64_t bestDistance = INT64_MAX;
    for (const vcIconEntry* e = icon->entries; e; e = e->next) {
        const int64_t distance = std::llabs(int64_t(e->width) - width);
        if (distance < bestDistance) {
            best = e;
            bestDistance = distance;
        }
    }
    const uint32_t* pixels = selected ? best->selected : best->normal;
    if (!pixels) return nullptr;
    const uint32_t nodeFlags = EntryFlags(best, selected);
    // The entry was chosen by width alone, so its height may still differ here.
    const bool fits = best->width == width && best->height == height;
    if (!fits && (flags & ICONSCALE_EXACT)) return nullptr;
    if (fits || (flags & ICONSCALE_OWNSIZE))
        return CopyImageNode(pixels, best->width, best->height, best->width, nodeFlags);
    if (!IconImageBytes(width, height)) return nullptr;
    void* scaled = ScalePixelArray(pixels, 0, 0, best->width, best->height, nullptr, 0, 0, width, height, best->width,
                                   0, PIXFMT_NATIVE32, (flags & ICONSCALE_SMOOTH) ? 1 : 0);
    if (!scaled) return nullptr;
    // The node takes over the scaled block, which must be freed here if no node can be made.
    auto* node = static_cast<vcImageNode*>(AllocHostMem(sizeof(vcImageNode), 1));
    if (!node) {
        FreeHostMem(scaled);
        return nullptr;
    }
    *node = {nullptr, static_cast<uint32_t*>(scaled), width, height, nodeFlags};
    return node;
}

}  // namespace

vcImageNode* GetIconImages(const vcPluginObjectId* id) {
    try {
        const vcIcon* icon = FindPluginIcon(id);
        if (!icon) return nullptr;
        vcImageNode* list = nullptr;
        // Points at the link to fill next, so nodes are appended in entry order, the normal image
        // before the selected one, without walking the list.
        vcImageNode** tail = &list;
        for (const vcIconEntry* e = icon->entries; e; e = e->next) {
            for (bool selected : {false, true}) {
                if (selected && !e->selected && !e->vectorSelected) continue;
                vcImageNode* node = EntryImage(e, selected);
                // All or nothing: one failed image releases the nodes built so far instead of
                // handing out a partial list.
                if (!node) {
                    FreeImageNodeList(list);
                    return nullptr;
                }
                *tail = node;
                tail = &node->next;
            }
        }
        return list;
    } catch (...) {
        return nullptr;
    }
}

vcImageNode* GetIconImagesScaled(const vcPluginObjectId* id, const double* scale, uint32_t flags) {
    try {
        const vcIcon* icon = FindPluginIcon(id);
        return icon ? Scaled(icon, scale, flags) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

void FreeIconImages(vcImageNode* images) { FreeImageNodeList(images); }
