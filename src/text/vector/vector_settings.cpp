/*
 * Holds the global vector state and gives access to the engines. The settings own their dash
 * array, and cloned path styles carry a copy of it, so later setting changes do not reach existing
 * paths. Engines are found by plugin name, and the Run functions call them through numbered slots:
 * three go through CallAdapter, while the others call the slot directly and skip foreign engines.
 */
#include "text/vector/vector_settings.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/runtime/memory.h"
#include "core/runtime/plugin_list.h"
#include "core/streams/adapter_call.h"
#include "text/vector/builtin_engine.h"

namespace {

// Positional values, so their order must follow the struct's fields, as in ResetVectorSettings.
vcVectorState gVectorState = {{0, 0, 0, 0, nullptr, 0, 10.0}, GetBuiltinVectorEngine(), 0};

// The cast is unchecked: Fn must be the function type that belongs to the slot.
template <typename Fn>
Fn Slot(const vcPluginInfo* engine, int slot) {
    return reinterpret_cast<Fn>(engine->vectorEntries[slot]);
}

bool EndsWithVcp(const char* name, size_t length) {
    // The length test keeps the pointer from moving before the start of a short name.
    return length >= 4 && strcasecmp(name + length - 4, ".vcp") == 0;
}

}  // namespace

vcVectorState* GetVectorState() { return &gVectorState; }

void ResetVectorSettings() {
    // Must come before the assignment below, which overwrites the pointer to the array.
    FreeHostMem(gVectorState.settings.dashArray);
    gVectorState.settings = {JOINMITER, CAPBUTT, 0, 0, nullptr, FILLRULEWINDING, 10.0};
    gVectorState.currentVectorEngine = GetBuiltinVectorEngine();
    gVectorState.forcePathUse = 0;
}

void ClearPathStyle(vcPathStyle* style) {
    FreeHostMem(style->settings.dashArray);
    style->settings.dashArray = nullptr;
    style->settings.dashCount = 0;
}

void FreePathStyle(vcPathStyle* style) {
    if (!style) return;
    ClearPathStyle(style);
    FreeHostMem(style);
}

int CopyPathStyleDashes(const vcPathStyle* source, vcPathStyle* clone) {
    // The clone was filled by plain assignment and still holds the source's pointer. Clearing it
    // first keeps the two from sharing, and later freeing, one array.
    clone->settings.dashArray = nullptr;
    // Having no dashes counts as success; 0 is returned only when the allocation fails.
    if (!source->settings.dashArray || source->settings.dashCount <= 0) return 1;
    size_t bytes = sizeof(double) * static_cast<size_t>(source->settings.dashCount);
    auto* dashes = static_cast<double*>(AllocHostMem(bytes, 0));
    if (!dashes) return 0;
    std::memcpy(dashes, source->settings.dashArray, bytes);
    clone->settings.dashArray = dashes;
    return 1;
}

vcPathStyle* ClonePathStyle(const vcPathStyle* style) {
    auto* clone = static_cast<vcPathStyle*>(AllocHostMem(sizeof(vcPathStyle), 0));
    if (!clone) return nullptr;
    *clone = *style;
    if (!CopyPathStyleDashes(style, clone)) {
        FreeHostMem(clone);
        return nullptr;
    }
    return clone;
}

vcPathStyle* CloneCurrentPathStyle() {
    // This local copy borrows the dash array of the settings, so it must not go through
    // ClearPathStyle or FreePathStyle. ClonePathStyle gives the result its own array.
    vcPathStyle current{gVectorState.settings, *GetDrawStyle()};
    return ClonePathStyle(&current);
}

vcPluginInfo* FindVectorEngine(const char* name) {
    if (strcasecmp(name, "default") == 0) return GetBuiltinVectorEngine();
    char file[PLUGIN_NAME_SIZE];
    size_t length = strnlen(name, 255);
    // The extension is added when absent: "eng" becomes "eng.vcp", while "eng.VCP" stays as it is.
    // At most 255 characters of the name are used, and the result is cut to the buffer.
    std::snprintf(file, sizeof file, "%.*s%s", static_cast<int>(length), name, EndsWithVcp(name, length) ? "" : ".vcp");
    for (vcPluginNode* node = GetPluginListState()->pluginList; node; node = node->next) {
        if (!node->handle || strcasecmp(node->name, file) != 0) continue;
        // A plugin of that name without the vector capability does not end the search.
        if (node->capabilities & PLUGINCAPS_VECTOR) return GetPluginInfo(node->handle);
    }
    return nullptr;
}

void GetVectorEngineName(const vcPluginInfo* engine, char* out, size_t size) {
    // Written first so that it stands for a null engine, the built-in one and an engine that the
    // list does not hold.
    std::snprintf(out, size, "%s", "default");
    if (!engine || engine == GetBuiltinVectorEngine()) return;
    for (vcPluginNode* node = GetPluginListState()->pluginList; node; node = node->next) {
        if (!node->handle || GetPluginInfo(node->handle) != engine) continue;
        const size_t length = std::strlen(node->name);
        // Drops the last four characters, the extension: "eng.vcp" gives "eng", a name that
        // FindVectorEngine completes again.
        std::snprintf(out, size, "%.*s", static_cast<int>(length >= 4 ? length - 4 : length), node->name);
        return;
    }
}

int IsInbuiltVectorEngine(const vcPluginInfo* engine) { return engine == GetBuiltinVectorEngine(); }

int IsForeignVectorEngine(const vcPluginInfo* engine) { return engine && engine->kind == PLUGINKIND_FOREIGN; }

vcVectorStyle MakeVectorStyle(const vcVectorSettings* s, int32_t antiAlias) {
    // The dash array is passed by pointer, so the style is valid only as long as the settings keep
    // that array.
    return {s->lineJoin, s->lineCap, s->fillRule, antiAlias, s->dashOffset, s->dashArray, s->dashCount, s->miterLimit};
}

int32_t RunPathExtentsJob(vcPluginInfo* engine, vcPathExtentsJob* job) {
    return CallAdapter(engine, Slot<vcGetPathExtentsFn>(engine, VECTORSLOT_GETPATHEXTENTS), job);
}

int32_t RunDrawPathJob(vcPluginInfo* engine, vcPathDrawJob* job) {
    return CallAdapter(engine, Slot<vcDrawPathFn>(engine, VECTORSLOT_DRAWPATH), job);
}

void RunTranslatePathJob(vcPluginInfo* engine, vcPathTranslateJob* job) {
    CallAdapter(engine, Slot<vcTranslatePathFn>(engine, VECTORSLOT_TRANSLATEPATH), job);
}

void RunCurrentPointJob(vcPluginInfo* engine, const uint8_t* items, const vcVectorStyle* style, double* x,
                        double* y) {
    *x = *y = 0;
    if (IsForeignVectorEngine(engine)) return;
    Slot<vcGetCurrentPointFn>(engine, VECTORSLOT_GETCURRENTPOINT)(items, style, x, y);
}

void* RunCreateVectorFont(vcPluginInfo* engine, void* face) {
    // GetVectorFontHandle turns this null into ERR_VFONT.
    if (IsForeignVectorEngine(engine)) return nullptr;
    return Slot<vcCreateVectorFontFn>(engine, VECTORSLOT_CREATEVECTORFONT)(face);
}

void RunFreeVectorFont(vcPluginInfo* engine, void* handle) {
    // RunCreateVectorFont gives no handles for foreign engines, so there is nothing to release.
    if (IsForeignVectorEngine(engine)) return;
    Slot<vcFreeVectorFontFn>(engine, VECTORSLOT_FREEVECTORFONT)(handle);
}
