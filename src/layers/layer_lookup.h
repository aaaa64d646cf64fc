// The layer lookups other libraries use: which layers the current display
// shows, a layer named by a script argument, and the deferred objects that
// layers keep alive.
#pragma once

#include <cstdint>

struct vcBGPic;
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
