/*
 * Answers a script's attribute query by finding the row for the object type and calling that row's
 * function. Layers and event handlers are no rows: they branch off first, because their second
 * argument is not read as an object id. Types without a row go to the plugin handler. Libraries
 * put their functions into the shared table through SetAttributeReader, and until then such a type
 * answers only its object count.
 */
#include "display/graphics/attributes.h"

#include "brush/brush_commands.h"
#include "brush/sprite/sprite_commands.h"
#include "core/abi/vcplugin.h"
#include "core/errors/error_state.h"
#include "core/runtime/object_ids.h"
#include "core/text/encoding.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "display/events/handler_registry.h"
#include "display/graphics/object_attributes.h"
#include "scene/layer_lookup.h"
#include "scene/scene_services.h"
#include "surface/display.h"

namespace {

// One row per built-in type. The libraries above the display (dos,
// memblock, network, icon) put their functions in when they open, the text
// code (text objects, fonts) when the program starts.
vcAttributeRow kAttributeRows[] = {
    {OBJTYPE_BGPIC, GetBGPicAttribute, 0},
    {OBJTYPE_SAMPLE, GetSampleAttribute, 0},
    {OBJTYPE_BRUSH, GetBrushAttribute, 0},
    {OBJTYPE_ANIM, GetAnimAttribute, 0},
    {OBJTYPE_TEXTOBJECT, nullptr, 0},
    {OBJTYPE_DISPLAY, GetDisplayAttribute, 0},
    {OBJTYPE_SPRITE, GetSpriteAttribute, 0},
    {OBJTYPE_MUSIC, GetMusicAttribute, 0},
    {OBJTYPE_CLIPREGION, GetClipRegionAttribute, 0},
    {OBJTYPE_POINTER, GetPointerAttribute, 0},
    {OBJTYPE_ASYNCDRAW, GetAsyncDrawAttribute, 0},
    {OBJTYPE_MEMORY, nullptr, 0},
    {OBJTYPE_INTERVAL, GetIntervalAttribute, 0},
    {OBJTYPE_TIMEOUT, GetTimeoutAttribute, 0},
    {OBJTYPE_FONT, nullptr, 0},
    {OBJTYPE_FILE, nullptr, 0},
    {OBJTYPE_DIRECTORY, nullptr, 0},
    {OBJTYPE_VECTORPATH, nullptr, 0},
    {OBJTYPE_VIDEO, GetVideoAttribute, 0},
    {OBJTYPE_MOVELIST, nullptr, 0},
    {OBJTYPE_ANIMSTREAM, nullptr, 0},
    {OBJTYPE_TIMER, nullptr, 0},
    {OBJTYPE_CLIENT, nullptr, 0},
    {OBJTYPE_SERVER, nullptr, 0},
    {OBJTYPE_UDPOBJECT, nullptr, 0},
    {OBJTYPE_MENU, nullptr, 0},
    {OBJTYPE_ICON, nullptr, 0},
    {OBJTYPE_SERIAL, nullptr, 0},
};

// Types whose ATTRCOUNT is an ordinary attribute (looked up by id).
bool CountsObjects(int32_t type) { return type != OBJTYPE_TIMEOUT && type != OBJTYPE_INTERVAL; }

// Layers of the current render target, or of the display's own picture
// while output goes to a brush, mask or alpha channel.
int LayerAttribute(vcState* L, int32_t attribute) {
    // The position comes from argument 2 and counts from 1; anything lower skips the lookup and
    // ends as ERR_LAYERRANGE.
    vcBGPic* bgpic = GetCurrentLayerTarget();
    if (!bgpic) return ERR_NOLAYERS;
    int position = GetLayerArgument(L, 2, bgpic);
    vcLayer* layer = position >= 1 ? GetLayerByIndex(bgpic, position) : nullptr;
    if (!layer) return ERR_LAYERRANGE;
    return GetSceneLayerAttribute(L, bgpic, layer, position, attribute);
}

// Pushes a slot's function or user value from the registry, 0 when unset.
int PushSlotValue(vcState* L, int32_t ref) {
    // Only positive references are looked up in the registry, so -1 and 0 both give the script a
    // 0.
    if (ref > 0) GetTableIndexRaw(L, VM_REGISTRYINDEX, ref);
    else PushNumber(L, 0);
    return 1;
}

// Looks the name up without regard to case, first among the display's handlers, then the global
// ones, then the custom events. The first match wins, since each later search runs only while slot
// is null.
int EventHandlerAttribute(vcState* L, int32_t attribute) {
    const char* name = CheckLString(L, 2, nullptr);
    const vcHandlerSlot* slot = nullptr;
    // Stands in when there is no current display: a known display event then answers 0 for its
    // function and user data instead of failing as an unknown name.
    vcHandlerSlot none{-1, -1};
    for (int i = 0; i < DISPLAY_HANDLER_COUNT && !slot; ++i) {
        if (CompareNoCase(name, kDisplayHandlerNames[i]) != 0) continue;
        vcDisplay* d = GetDisplayListState()->currentDisplay;
        slot = d ? &d->handlers[i] : &none;
    }
    for (int i = 0; i < GLOBAL_HANDLER_COUNT && !slot; ++i)
        if (CompareNoCase(name, kGlobalHandlerNames[i]) == 0) slot = &GetHandlerRegistry()->globalHandlers[i];
    if (!slot) slot = FindCustomEventSlot(name);
    if (!slot) {
        SetErrorString(name);
        return ERR_UNKNOWNTAG;
    }
    // The function reads as 0 unless the handler is set, while the user data below is returned
    // without that test.
    if (attribute == ATTRFUNCTION) return PushSlotValue(L, IsHandlerSet(*slot) ? slot->function : -1);
    if (attribute == ATTRUSERDATA) return PushSlotValue(L, slot->userData);
    return ERR_UNKNOWNATTR;
}

// Plugin types, and built-in codes without a row.
int PluginTypeAttribute(vcState* L, int32_t type, vcObjectId id, int32_t attribute) {
    // Plugin types are numbered right after OBJTYPE_SERIAL: with 3 registered, the codes +1 to +3
    // pass. Their count comes from the object registry, so the plugin isn't asked.
    if (attribute == ATTRCOUNT && type > OBJTYPE_SERIAL && type <= OBJTYPE_SERIAL + GetPluginObjectTypeCount())
        return PushAttributeNumber(L, CountObjectsOfType(uint32_t(type)));
    vcPluginObjectId pluginId{id.number, id.pointer};
    return CallObjectTypeHandler(L, uint32_t(type), attribute, &pluginId);
}

}  // namespace

const vcAttributeRow* FindAttributeRow(int32_t type) {
    for (const vcAttributeRow& row : kAttributeRows)
        if (row.type == type) return &row;
    return nullptr;
}

// A type that has no row is silently ignored, so a new built-in type needs its row in the table
// first.
void SetAttributeReader(int32_t type, vcAttributeFn answer) {
    for (vcAttributeRow& row : kAttributeRows)
        if (row.type == type) row.answer = answer;
}

int PushAttributeNumber(vcState* L, double value) {
    PushNumber(L, value);
    return 1;
}

int PushAttributeId(vcState* L, const vcObjectHeader* record) {
    if (!record) return PushAttributeNumber(L, -1);
    return PushObjectId(L, GetObjectHeaderId(record));
}

int CmdGetAttribute(vcState* L) {
    CheckArgCount(L, 3, 4, 0, 0);
    const int32_t type = ToInt32Saturated(CheckNumber(L, 1));
    const int32_t attribute = ToInt32Saturated(CheckNumber(L, 3));
    if (type == OBJTYPE_LAYER) return LayerAttribute(L, attribute);
    if (type == OBJTYPE_EVENTHANDLER) return EventHandlerAttribute(L, attribute);
    const vcObjectId id = CheckObjectId(L, 2);
    const vcAttributeRow* row = FindAttributeRow(type);
    if (!row) return PluginTypeAttribute(L, type, id, attribute);
    // Comes before the test for a missing function, so types whose library hasn't opened can still
    // be counted. Timeouts and intervals go on to their row's function.
    if (attribute == ATTRCOUNT && CountsObjects(type)) return PushAttributeNumber(L, CountObjectsOfType(uint32_t(type)));
    if (row->notFound) return ObjectNotFound(id, row->notFound);
    if (!row->answer) return ERR_UNKNOWNATTR;
    return row->answer(L, id, attribute);
}
