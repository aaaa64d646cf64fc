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
// Query codes of the producers' query callback.
enum : int32_t {
    ASYNCQUERY_FRAMECOUNT = 2,
    ASYNCQUERY_CURRENTFRAME = 3,
    ASYNCQUERY_JUMP = 4,        // arg: the frame to jump to; answers 0 or an error
    ASYNCQUERY_REDRAW = 5,
    ASYNCQUERY_LAYER = 6,       // stores the layer it draws into at arg
    ASYNCQUERY_BUSY = 7,
    ASYNCQUERY_OUTPUTSTEP = 8,  // arg 1 before, 0 after a step into a selected picture or layer
    ASYNCQUERY_SHOWNHIDDEN = 9, // arg: a vcLayerNote; answers 1 when that ended the producer's work
    ASYNCQUERY_PLACED = 10,     // arg: a vcLayerNote
    ASYNCQUERY_REMOVING = 11,   // arg: a layer; answers 1 when the producer removes it at its end
};

// What the layer code tells the producers about a layer the script changed.
struct vcLayerNote {
    const void* layer;
    int32_t hidden;             // shown or hidden: the layer's new state
    int32_t placedX, placedY;   // placed: 1 for an axis the script gave a place on (not an offset)
};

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
    vcObjectList asyncDrawList;
};
vcAsyncDrawState* GetAsyncDrawState();

// Appends a record for the current display. 0 or ERR_MEM.
vcErrorCode AddAsyncDraw(uint32_t kind, vcAsyncStepFn step, void* reserved, vcAsyncFinishFn finish,
                         vcAsyncFreeFn free, vcAsyncQueryFn query, void* user, vcAsyncDraw** handle);
// 1 when some async draw was made on the display.
int HasAsyncDrawOnDisplay(const vcDisplay* display);
// The first nonzero answer to the busy query among transition effects (only
// they hold the display picture while it is rebuilt), else 0.
intptr_t QueryAsyncDrawBusy();
// 1 when a running transition draws the picture (its busy answer).
int IsPictureUsedByAsyncDraw(const void* picture);
// Every record: its producer's data, its user data, the record.
void FreeAllAsyncDraws(vcState* L);

// 0, ERR_FINDARRAY or ERR_FINDASYNCDRAW (number as message argument).
vcErrorCode FindAsyncDraw(vcObjectId id, vcAsyncDraw** out);
// Unlinks the record, lets the producer free its data with arg, frees the
// rest; bgpics freed by the script that only it still drew go too.
vcErrorCode DeleteAsyncDraw(vcState* L, vcObjectId id, int32_t arg);
// Draws the next frame, or with finish the final state at once and deletes
// the record. 0 or the producer's error.
vcErrorCode StepAsyncDraw(vcState* L, vcAsyncDraw* record, uint32_t finish);
// Calls every record's query callback with the code; always 0.
int32_t BroadcastAsyncDrawEvent(int32_t code, void* arg);
// 1 when some record draws into the layer.
int IsLayerUsedByAsyncDraw(const void* layer);
// The script showed (hidden 0) or hid the layer: a producer that was
// bringing it the other way ends its work, and its record stays, finished,
// for the script's handle.
void NoteLayerShownOrHidden(const void* layer, int32_t hidden);
// The script put the layer at a place on x, y or both (an absolute move).
void NoteLayerPlaced(const void* layer, int32_t placedX, int32_t placedY);
// 1 when a running producer removes the layer at its end: the layer is
// going, and a change to it would be undone.
int IsLayerBeingRemoved(const void* layer);
// The producer's answer to a query; 0 without a query callback.
intptr_t QueryAsyncDraw(vcAsyncDraw* record, int32_t code, void* arg);
