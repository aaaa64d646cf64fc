// Async draw objects: a transition, object movement or anim that the script
// advances frame by frame. The producers (transitions, movement, anims)
// fill the callbacks; the display code only asks whether one is busy and
// frees them all when displays change or go.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcDisplay;
struct vcState;

enum : uint32_t { ADF_FX = 0, ADF_MOVEOBJECT = 1, ADF_ANIM = 2 };
// Query codes the display code uses.
enum : int32_t { ASYNCQUERY_BUSY = 7 };

using vcAsyncStepFn = int32_t (*)(void* user, uint32_t* state);
using vcAsyncFinishFn = void (*)(void* user, int32_t arg);
using vcAsyncFreeFn = void (*)(void* user, int32_t arg);
using vcAsyncQueryFn = intptr_t (*)(int32_t code, void* arg, void* user);

struct vcAsyncDraw : vcObjectHeader {
    vcDisplay* display;  // the current display when it was made
    uint32_t kind;       // ADF_*
    uint32_t state;      // nonzero: finished
    vcAsyncStepFn step;
    void* reserved;
    vcAsyncFinishFn finish;
    vcAsyncFreeFn free;
    vcAsyncQueryFn query;
    void* user;
};

struct vcAsyncDrawState {
    vcObjectHeader* asyncDrawList = nullptr;
};
vcAsyncDrawState* GetAsyncDrawState();

// Appends a record for the current display. 0 or ERR_MEM.
vcErrorCode AddAsyncDraw(uint32_t kind, vcAsyncStepFn step, void* reserved, vcAsyncFinishFn finish,
                         vcAsyncFreeFn free, vcAsyncQueryFn query, void* user, vcAsyncDraw** handle);
// 1 when some async draw was made on the display.
int HasAsyncDrawOnDisplay(const vcDisplay* display);
// The first async draw that says it is busy, or null.
vcAsyncDraw* FindBusyAsyncDraw();
// Every record: its producer's data, its user data, the record.
void FreeAllAsyncDraws(vcState* L);
