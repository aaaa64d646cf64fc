// The layer lookups other libraries use: which layers the current display
// shows, a layer named by a script argument, and the deferred objects that
// layers keep alive.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBGPic;
struct vcDisplay;
struct vcLayer;
struct vcObjectDataEntry;
struct vcState;

// The picture whose layers the current display shows (its own bgpic while
// output goes to a brush, mask or alpha channel), or null while its layers
// are off.
vcBGPic* GetCurrentLayerTarget();
// A layer argument: a number gives its value truncated (a 1-based
// position, range-checked by the caller); a string names a layer of the
// picture (none: raises ERR_FINDLAYER with the name); other types raise
// ERR_STRORNUM with the argument index.
int GetLayerArgument(vcState* L, int argIndex, vcBGPic* bgpic);
// A layer argument that may also name a group: a number gives the layer at
// that position (ERR_LAYERRANGE when there is none); a layer's name gives
// that layer; else the members of the group of that name are counted in
// list order and the one counted *groupIndex is given, with *groupIndex
// then the count of the next member or -1 and *byGroupName 1. No such
// layer: ERR_FINDLAYER with the name; other types ERR_STRORNUM with the
// argument index.
vcErrorCode ResolveLayerArgument(vcState* L, int argIndex, vcBGPic* bgpic, vcLayer** out, int32_t* groupIndex,
                                 int* byGroupName);
// Makes the layer a member of the group of that name (cut to fit; "" none).
// No command writes group names; tests and internal callers use this.
void SetLayerGroupName(vcLayer* layer, const char* name);
// Turns the display's layers on: 0, ERR_LAYERSWITCH (an async draw runs
// on it), ERR_ENDDOUBLEBUFFER, ERR_LAYERSON (output elsewhere) or
// ERR_NOSPRITES (sprites stand on its picture).
vcErrorCode CheckLayerModeSwitch(vcDisplay* display);
// The layer at a 1-based position, or null.
vcLayer* GetLayerByIndex(vcBGPic* bgpic, int position);
// The head of a layer's SetObjectData list.
vcObjectDataEntry** GetLayerDataList(vcLayer* layer);
// Frees the objects freed by scripts that layers kept and no longer show,
// of the kinds in kindBits (1 brush, 2 anim, 4 text object, 8 bgpic, 16
// video; 31 every kind), then the clip regions only layers kept.
void FreeLayerObjects(vcState* L, uint32_t kindBits);
// 1 when some layer still refers to the record of the object type (a clip
// region a layer clips with, ...).
int IsObjectUsedByLayers(uint32_t type, const void* record);
// Lets table readers find layers by name (installed when the brush
// library opens).
void InstallLayerNameLookup();
