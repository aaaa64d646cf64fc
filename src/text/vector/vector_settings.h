// The stroke settings of the vectorgraphics library, path styles (settings
// plus a copy of the drawing style), the choice of the vector engine and
// the calls into it. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "brush/draw/draw_style.h"
#include "core/abi/vcplugin.h"
#include "core/errors/error_codes.h"

enum : int32_t { JOINMITER = 0, JOINROUND = 1, JOINBEVEL = 2 };
enum : int32_t { CAPBUTT = 0, CAPROUND = 1, CAPSQUARE = 2 };
enum : int32_t { FILLRULEWINDING = 0, FILLRULEEVENODD = 1 };

struct vcVectorSettings {
    int32_t lineJoin;
    int32_t lineCap;
    double dashOffset;
    int32_t dashCount;
    double* dashArray;  // dashCount values, owned
    int32_t fillRule;
    double miterLimit;
};

struct vcPathStyle {
    vcVectorSettings settings;
    vcDrawStyle drawStyle;
};

struct vcVectorState {
    vcVectorSettings settings;          // the current settings
    vcPluginInfo* currentVectorEngine;  // the engine of new jobs
    int32_t forcePathUse;               // the draw library's shapes go through paths
};
vcVectorState* GetVectorState();
// Start values: miter joins, butt caps, winding, no dashes, miter limit
// 10; the built-in engine current. Frees the dash array.
void ResetVectorSettings();

void ClearPathStyle(vcPathStyle* style);
void FreePathStyle(vcPathStyle* style);
// The clone gets its own dash array: 1, or 0 when it cannot be allocated.
int CopyPathStyleDashes(const vcPathStyle* source, vcPathStyle* clone);
// A new copy with its own dash array, or null.
vcPathStyle* ClonePathStyle(const vcPathStyle* style);
// The current settings and drawing style as a new style, or null.
vcPathStyle* CloneCurrentPathStyle();

// "default" (any case) is the built-in engine; another name, with ".vcp"
// added unless it ends so, names a loaded plugin file with
// PLUGINCAPS_VECTOR. Null when there is none.
vcPluginInfo* FindVectorEngine(const char* name);
// The name FindVectorEngine takes back: "default" for the built-in engine
// (and for one no loaded plugin holds), else the plugin's file name
// without its ".vcp".
void GetVectorEngineName(const vcPluginInfo* engine, char* out, size_t size);
int IsInbuiltVectorEngine(const vcPluginInfo* engine);
int IsForeignVectorEngine(const vcPluginInfo* engine);

// The style handed to engines, from settings; antiAlias as given.
vcVectorStyle MakeVectorStyle(const vcVectorSettings* settings, int32_t antiAlias);

// Engine jobs through the engine's slots (a foreign-processor plugin
// through the bridge). Extents and current point leave 0 when the engine
// answers nothing; the extents job gives the engine's answer (the
// built-in engine's 0: the outline cannot be built).
int32_t RunPathExtentsJob(vcPluginInfo* engine, vcPathExtentsJob* job);
void RunTranslatePathJob(vcPluginInfo* engine, vcPathTranslateJob* job);
// Nonzero when the engine drew the coverage.
int32_t RunDrawPathJob(vcPluginInfo* engine, vcPathDrawJob* job);
void RunCurrentPointJob(vcPluginInfo* engine, const uint8_t* items, const vcVectorStyle* style, double* x,
                        double* y);
void* RunCreateVectorFont(vcPluginInfo* engine, void* face);
void RunFreeVectorFont(vcPluginInfo* engine, void* handle);
