/*
 * Answers which layers are current and which layer a script argument means, and guards the steps
 * that change layer names, groups and the layer mode. Script arguments are tried as a position,
 * then as a layer name, and in ResolveLayerArgument finally as a group name. Failures either raise
 * an error at once or come back as a code, with the offending name or argument index stored first
 * for the message. Most lookups work on the picture passed in, while naming a layer and the
 * installed table lookup use the current target.
 */
#include "scene/layer_lookup.h"

#include <cstring>

#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/runtime/table_fields.h"
#include "core/text/encoding.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/errors.h"
#include "scene/async_draw.h"
#include "scene/bgpic.h"
#include "scene/layer_index.h"
#include "scene/layer_list.h"
#include "scene/layer_objects.h"
#include "scene/screen_entry.h"
#include "surface/display.h"

namespace {

int FindLayerOfCurrentTarget(const char* name) { return FindLayerByName(GetBGPicState()->currentTarget, name); }

}  // namespace

vcBGPic* GetCurrentLayerTarget() {
    const vcDisplay* d = GetDisplayListState()->currentDisplay;
    if (!d) return nullptr;
    const bool offscreen =
        d->outputKind == OUTPUTKIND_BRUSH || d->outputKind == OUTPUTKIND_MASK || d->outputKind == OUTPUTKIND_ALPHA;
    // An output selection may have switched layersOn off for its own drawing, so the saved flag
    // decides here.
    if (offscreen) return d->savedLayersOn ? d->bgpic : nullptr;
    return d->layersOn ? GetBGPicState()->currentTarget : nullptr;
}

int GetLayerArgument(vcState* L, int argIndex, vcBGPic* bgpic) {
    int type = GetValueType(L, argIndex);
    if (type == VMT_NUMBER) return ToInt32Saturated(GetNumber(L, argIndex));
    if (type == VMT_STRING) {
        const char* name = GetString(L, argIndex);
        // Positions start at 1, so 0 means that no layer has the name.
        if (int position = FindLayerByName(bgpic, name)) return position;
        SetErrorString(name);
        RaiseError(L, ERR_FINDLAYER);
    }
    SetErrorArgIndex(argIndex);
    RaiseError(L, ERR_STRORNUM);
    return 0;
}

vcErrorCode AssignLayerName(vcLayer* layer, const char* name) {
    const size_t length = std::strlen(name);
    if (length > 255) return ERR_NAMETOOLONG;
    const vcBGPic* target = GetBGPicState()->currentTarget;
    // Layers and groups share one set of names: ResolveLayerArgument tries layers first, so a
    // layer named like a group would hide it.
    if (FindLayerNamed(target, name) || IsGroupNameOfPicture(target, name)) return ERR_NAMEUSED;
    char* copy = CopyHostText(name, length);
    if (!copy) return ERR_MEM;
    SetLayerNameText(layer, copy);
    return 0;
}

vcErrorCode ResolveLayerArgument(vcState* L, int argIndex, vcBGPic* bgpic, vcLayer** out, int32_t* groupIndex,
                                 int* byGroupName) {
    if (byGroupName) *byGroupName = 0;
    const int type = GetValueType(L, argIndex);
    if (type == VMT_NUMBER) {
        *groupIndex = -1;
        *out = GetLayerByIndex(bgpic, ToInt32Saturated(GetNumber(L, argIndex)));
        return *out ? 0 : ERR_LAYERRANGE;
    }
    if (type != VMT_STRING) {
        SetErrorArgIndex(argIndex);
        return ERR_STRORNUM;
    }
    const char* name = GetString(L, argIndex);
    if (vcLayer* named = FindLayerNamed(bgpic, name)) {
        *groupIndex = -1;
        *out = named;
        return 0;
    }
    // Members of a group in list order: the one counted groupIndex, and the
    // count of the next one (or -1).
    vcLayer* found = nullptr;
    // With members A, B, C and *groupIndex 0, A is found and B ends the loop with *groupIndex 1;
    // passing 1 gives B and 2, passing 2 gives C and -1.
    int32_t count = 0;
    for (vcLayer* l = bgpic ? bgpic->layers.head : nullptr; l; l = l->next) {
        // Without the first test an empty name would match every ungrouped layer.
        if (!l->groupName[0] || CompareNoCase(l->groupName, name) != 0) continue;
        if (found) {
            *groupIndex = count;
            *out = found;
            if (byGroupName) *byGroupName = 1;
            return 0;
        }
        if (count == *groupIndex) found = l;
        ++count;
    }
    if (found) {
        *groupIndex = -1;
        *out = found;
        if (byGroupName) *byGroupName = 1;
        return 0;
    }
    // A group with too few members for *groupIndex ends here too.
    SetErrorString(name);
    return ERR_FINDLAYER;
}

void SetLayerGroupName(vcLayer* layer, const char* name) {
    // Read before the copy overwrites it: groupCount then changes by 1 on joining, -1 on leaving
    // and 0 on a change of group.
    const int had = layer->groupName[0] != 0;
    CopyStringBounded(layer->groupName, sizeof layer->groupName, name);
    if (vcBGPic* owner = LayerOwner(layer)) owner->layers.groupCount += (layer->groupName[0] != 0) - had;
}

vcErrorCode CheckLayerModeSwitch(vcDisplay* display) {
    if (display->layersOn) return 0;
    if (HasAsyncDrawOnDisplay(display)) return ERR_LAYERSWITCH;
    if (display->doubleBufferActive || display->doubleBufferSuspended) return ERR_ENDDOUBLEBUFFER;
    if (display->outputKind != OUTPUTKIND_DISPLAY) return ERR_LAYERSON;
    if (const vcBGPic* shown = display->bgpic)
        for (const vcScreenEntry* e = shown->screenEntries; e; e = e->next)
            if (e->sprite) return ERR_NOSPRITES;
    // Set only after every check has passed, so a refusal leaves the display as it was.
    display->layersOn = 1;
    return 0;
}

vcObjectDataEntry** GetLayerDataList(vcLayer* layer) { return &layer->dataList; }

int IsObjectUsedByLayers(uint32_t type, const void* record) {
    // With no outputs asked for, the search can stop at the first match.
    return FindLayerUsingObject(type, vcObjectId{0, const_cast<void*>(record)}, nullptr, nullptr, nullptr);
}

void InstallLayerNameLookup() { GetTableFieldState()->findLayerByName = FindLayerOfCurrentTarget; }
