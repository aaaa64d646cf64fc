/*
 * Keeps the mouse areas of a picture, either rectangles or layers, and turns mouse input into
 * messages for their script handlers. The commands check their arguments, build a record that owns
 * registry references and link it into the picture's list. The press path answers one mouse event
 * per call, while the hover path hands out one message per call and keeps its place in the
 * dispatch state. Both rely on the same hit test and held flags. Buttons may be freed between two
 * hover calls, so FreeButton corrects the dispatch state before the record's memory goes.
 */
#include "display/events/buttons.h"

#include "core/errors/error_state.h"
#include "core/runtime/console.h"
#include "core/runtime/event_queue.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/buffer.h"
#include "core/vm/command_errors.h"
#include "core/vm/errors.h"
#include "display/display_input.h"
#include "display/events/dispatcher.h"
#include "display/events/event_message.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "scene/scene_services.h"
#include "scene/special_coords.h"
#include "surface/display.h"
#include "surface/event_types.h"

namespace {

// Indexed by handler slot, in the same order as kHandlerActions. From onmousedown on, each mouse
// button has its down entry followed by its up entry, in the order left, right, middle;
// PrepareButtonPressMessage computes the slot from this order.
const char* const kHandlerKeys[BUTTON_HANDLER_COUNT] = {
    "onmouseover",      "onmouseout",     "onmousedown",    "onmouseup",
    "onrightmousedown", "onrightmouseup", "onmidmousedown", "onmidmouseup",
};
const char* const kHandlerActions[BUTTON_HANDLER_COUNT] = {
    "OnMouseOver",      "OnMouseOut",     "OnMouseDown",    "OnMouseUp",
    "OnRightMouseDown", "OnRightMouseUp", "OnMidMouseDown", "OnMidMouseUp",
};

vcDisplay* CurrentDisplay() { return GetDisplayListState()->currentDisplay; }

// The picture the button commands work on: the current render target
// while the display's output is itself or a picture. ERR_BGPICBUTTON
// otherwise.
vcErrorCode ButtonTarget(vcBGPic** out) {
    vcDisplay* d = CurrentDisplay();
    vcBGPic* target = GetBGPicState()->currentTarget;
    *out = target;
    if (!d || !target || (d->outputKind != OUTPUTKIND_BGPIC && d->outputKind != OUTPUTKIND_DISPLAY))
        return ERR_BGPICBUTTON;
    return 0;
}

// A null picture counts as an empty list and gives null.
vcBGPicButton* FindButtonIn(vcBGPic* bgpic, vcObjectId id) {
    for (vcBGPicButton* b = bgpic ? bgpic->buttons : nullptr; b; b = b->next)
        if (b->id == id) return b;
    return nullptr;
}

// The button of the id argument in the current target.
vcErrorCode FindButtonArg(vcState* L, vcBGPic** bgpic, vcBGPicButton** button) {
    vcObjectId id = CheckObjectId(L, 1);
    if (vcErrorCode err = ButtonTarget(bgpic)) return err;
    *button = FindButtonIn(*bgpic, id);
    return *button ? 0 : ObjectNotFound(id, ERR_FINDBUTTON);
}

// Only values above 0 are references to give back. The slot becomes -1 afterwards, so a second
// release of it does nothing.
void Release(vcState* L, int32_t* ref) {
    if (*ref > 0) ReleaseRef(L, VM_REGISTRYINDEX, *ref);
    *ref = -1;
}

// Whether the key of the handlers table is a function (1), absent (0);
// anything else raises ERR_FUNCEXPECTED for the table's argument.
int CheckButtonHandler(vcState* L, int tableIndex, const char* key) {
    PushString(L, key);
    GetTable(L, tableIndex);
    int type = GetValueType(L, -1);
    // Drops the fetched value, so the stack is as deep as before and the next key can be looked up
    // in the same way.
    SetStackTop(L, -2);
    if (type == VMT_NIL) return 0;
    if (type != VMT_FUNCTION) {
        SetErrorArgIndex(tableIndex);
        RaiseError(L, ERR_FUNCEXPECTED);
    }
    return 1;
}

// Returns -1 for an absent key, which the message code and Release take as no handler. The check
// has dropped the value, so it is fetched a second time for the reference.
int32_t GetButtonHandlerRef(vcState* L, int tableIndex, const char* key) {
    if (!CheckButtonHandler(L, tableIndex, key)) return -1;
    PushString(L, key);
    GetTable(L, tableIndex);
    return CreateRef(L, VM_REGISTRYINDEX);
}

// CmdMakeButton ignores the result, because a number that is not in use yet is no error there.
vcErrorCode DeleteButtonById(vcState* L, vcBGPic* bgpic, vcObjectId id) {
    vcBGPicButton* b = FindButtonIn(bgpic, id);
    if (!b) return ObjectNotFound(id, ERR_FINDBUTTON);
    FreeButton(L, bgpic, b);
    return 0;
}

vcErrorCode SetButtonEnabled(vcState* L, uint32_t flag) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcBGPic* bgpic;
    vcBGPicButton* b;
    if (vcErrorCode err = FindButtonArg(L, &bgpic, &b)) return err;
    b->enabled = flag;
    // Lets go of a press in progress, so a later release cannot match it and the button no longer
    // counts as captured in the hover walk.
    b->held[0] = b->held[1] = b->held[2] = 0;
    return 0;
}

// A rectangle button's area from arguments 3..6: 0 or ERR_WRONGUSAGE.
vcErrorCode ReadRectangle(vcState* L, const vcBGPic* bgpic, vcBGPicButton* b) {
    int32_t x = ToInt32Saturated(CheckNumber(L, 3));
    int32_t y = ToInt32Saturated(CheckNumber(L, 4));
    int32_t w = ToInt32Saturated(CheckNumber(L, 5));
    int32_t h = ToInt32Saturated(CheckNumber(L, 6));
    // The edges are stored inclusive, which cannot express an empty area, so sizes below 1 are
    // refused.
    if (w < 1 || h < 1) return ERR_WRONGUSAGE;
    b->left = ResolveSpecialX(x, w, bgpic->width, 0.0);
    b->top = ResolveSpecialY(y, h, bgpic->height, 0.0);
    // The last column inside the button: left 10 and width 50 give right 59. The sum is taken in
    // 64 bits so that it cannot overflow on the way.
    b->right = int32_t(int64_t(b->left) + w - 1);
    b->bottom = int32_t(int64_t(b->top) + h - 1);
    return 0;
}

// A layer button's layer and flags from arguments 3..5.
vcErrorCode ReadLayer(vcState* L, vcBGPic* bgpic, vcBGPicButton* b) {
    int position = GetLayerArgument(L, 3, bgpic);
    // Positions count from 1; a smaller one gives no layer and ends in ERR_LAYERRANGE.
    b->layer = position >= 1 ? GetLayerByIndex(bgpic, position) : nullptr;
    if (!b->layer) return ERR_LAYERRANGE;
    b->exact = uint32_t(ToInt32Saturated(CheckNumber(L, 4)));
    b->whileHidden = uint32_t(ToInt32Saturated(CheckNumber(L, 5)));
    // A layer points back to a single button. CmdMakeButton has already deleted a button of the
    // same number, so remaking that one on its own layer passes.
    if (b->layer->indexing.button) return ERR_WRONGUSAGE;
    return 0;
}

// Turns a window position into a picture position: 111 with border 10 and ratio 2 gives 50.5, cut
// to 50. A ratio of 0 or less means no scaling, which also avoids a division by zero.
int32_t Truncate(int32_t position, int32_t border, double ratio) {
    double v = double(position) - border;
    if (ratio > 0) v /= ratio;
    return static_cast<int32_t>(v);
}

const vcBGPicButton* AsButton(const void* p) { return static_cast<const vcBGPicButton*>(p); }

void PrepareButtonMessage(vcEventMessage* msg, vcDisplay* display, vcBGPicButton* b, int slot) {
    SetMessageHandler(msg, MSGKIND_BUTTON, kHandlerActions[slot], display, b->handlers[slot], b->userData);
    msg->button = b;
    msg->bgpic = display->bgpic;
}

// A type that is neither left nor right counts as the middle button. The result indexes held[] and
// selects the handler pair.
int MouseIndex(uint32_t type) { return type == EVENTTYPE_LEFTMOUSE ? 0 : type == EVENTTYPE_RIGHTMOUSE ? 1 : 2; }

}  // namespace

// The handler table follows the area arguments: it is argument 6 for a layer button and 7 for a
// rectangle, with optional user data right after it. A button made without a number returns its
// record address to the script as its id.
int CmdMakeButton(vcState* L) {
    CheckArgCount(L, 6, 8, 0, 0);
    const vcIntArg number = CheckNewObjectNumber(L, 1);
    uint32_t type = uint32_t(ToInt32Saturated(CheckNumber(L, 2)));
    vcDisplay* d = CurrentDisplay();
    vcBGPic* bgpic = nullptr;
    // While the current display is double buffered its own picture takes the button, and the
    // render target is not looked at.
    if (d && d->doubleBufferActive) bgpic = d->bgpic;
    else if (vcErrorCode err = ButtonTarget(&bgpic)) return err;
    if (!bgpic) return ERR_BGPICBUTTON;
    // A button of the same number goes even when the new one then fails.
    if (!number.absent) DeleteButtonById(L, bgpic, {number.value, nullptr});
    // Filled on the stack first. The argument checks below can raise or return an error, and until
    // they are through there is no heap record or reference to give back.
    vcBGPicButton b{};
    int tableIndex;
    if (type == LAYERBUTTON) {
        if (vcErrorCode err = ReadLayer(L, bgpic, &b)) return err;
        tableIndex = 6;
    } else if (type == SIMPLEBUTTON) {
        if (vcErrorCode err = ReadRectangle(L, bgpic, &b)) return err;
        tableIndex = 7;
    } else {
        return ERR_WRONGUSAGE;
    }
    CheckTable(L, tableIndex);
    int found = 0;
    // A first pass over the eight keys only checks them, so a value of the wrong type raises
    // before memory is allocated. A table with none of the keys is refused.
    for (const char* key : kHandlerKeys) found += CheckButtonHandler(L, tableIndex, key);
    if (!found) return ERR_WRONGUSAGE;
    auto* record = static_cast<vcBGPicButton*>(AllocHostMem(sizeof(vcBGPicButton), 1));
    if (!record) return ERR_MEM;
    *record = b;
    record->type = type;
    // Without a number the record's own address serves as the id, so it is known only after the
    // allocation.
    record->id = number.absent ? vcObjectId{0, record} : vcObjectId{number.value, nullptr};
    record->enabled = 1;
    for (int i = 0; i < BUTTON_HANDLER_COUNT; ++i) record->handlers[i] = GetButtonHandlerRef(L, tableIndex, kHandlerKeys[i]);
    record->userData = -1;
    // Only an argument after the table counts as user data; otherwise the reference stays -1.
    if (GetStackTop(L) > tableIndex) {
        PushValue(L, tableIndex + 1);
        record->userData = CreateRef(L, VM_REGISTRYINDEX);
    }
    // Linked last, when type, layer and references are complete, because linking reads the type
    // and layer.
    LinkButton(bgpic, record);
    if (!number.absent) return 0;
    PushLightUserData(L, record);
    return 1;
}

int CmdDeleteButton(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcBGPic* bgpic;
    vcBGPicButton* b;
    if (vcErrorCode err = FindButtonArg(L, &bgpic, &b)) return err;
    FreeButton(L, bgpic, b);
    return 0;
}

int CmdEnableButton(vcState* L) { return SetButtonEnabled(L, 1); }

int CmdDisableButton(vcState* L) { return SetButtonEnabled(L, 0); }

int CmdDumpButtons(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    // Takes the render target as it is, without ButtonTarget's checks; with none, it reports
    // picture 0 and no buttons.
    vcBGPic* bgpic = GetBGPicState()->currentTarget;
    int count = 0;
    for (vcBGPicButton* b = bgpic ? bgpic->buttons : nullptr; b; b = b->next) ++count;
    // The record size is printed as it always was.
    PrintToConsole("BUTTON SYSTEM INFO - BGPIC: %d (%p)\nsizeof(vcBGPicButton): %d\nButtons: %d\n",
                   bgpic ? bgpic->idNumber : 0, static_cast<void*>(bgpic), 100, count);
    int n = 0;
    for (vcBGPicButton* b = bgpic ? bgpic->buttons : nullptr; b; b = b->next)
        PrintToConsole("(%d) Type: %d - X1: %d - Y1: %d - X2: %d - Y2: %d\n", ++n, int(b->type), b->left, b->top,
                       b->right, b->bottom);
    return 0;
}

// New buttons go to the front, so where areas overlap the newest one is tested first and wins. The
// type and layer must be set before, since a layer button is also entered in its layer here.
void LinkButton(vcBGPic* bgpic, vcBGPicButton* button) {
    button->next = bgpic->buttons;
    button->prev = nullptr;
    if (bgpic->buttons) bgpic->buttons->prev = button;
    bgpic->buttons = button;
    if (button->type == LAYERBUTTON) button->layer->indexing.button = button;
}

// The button of a hidden layer takes part only if it was made with whileHidden set. The press and
// hover paths both ask here before hit testing.
int IsButtonParticipating(const vcBGPicButton* b) {
    if (!b->enabled) return 0;
    if (b->type != LAYERBUTTON) return 1;
    return !b->layer->hidden || b->whileHidden;
}

// The position is relative to the window, borders included. Rectangles are compared in picture
// pixels with both edges inside; layers are left to the scene's own test, with the position
// divided by the ratios only while autoScale is on.
int HitTestButton(vcState* L, const vcDisplay* d, int32_t x, int32_t y, vcBGPicButton* b) {
    if (b->type != LAYERBUTTON) {
        int32_t px = Truncate(x, d->borderLeft, d->scaleRatioX);
        int32_t py = Truncate(y, d->borderTop, d->scaleRatioY);
        return b->left <= px && px <= b->right && b->top <= py && py <= b->bottom;
    }
    int32_t px = x - d->borderLeft, py = y - d->borderTop;
    if (d->autoScale) {
        px = Truncate(px, 0, d->scaleRatioX);
        py = Truncate(py, 0, d->scaleRatioY);
    }
    return HitTestSceneLayer(L, b->layer, px, py, int(b->exact));
}

// The picture must be the one whose list holds the button, because its list head is changed when
// the first button goes.
void FreeButton(vcState* L, vcBGPic* bgpic, vcBGPicButton* button) {
    for (int32_t& ref : button->handlers) Release(L, &ref);
    Release(L, &button->userData);
    if (vcDispatchState* d = GetDispatchState()) {
        // A hover walk may be paused on this button. The cursor moves on to the next one and the
        // hit and captured pointers are dropped, so the resumed walk does not touch freed memory.
        if (d->buttonCursor == button) d->buttonCursor = button->next;
        if (d->hitButton == button) d->hitButton = nullptr;
        if (d->capturedButton == button) d->capturedButton = nullptr;
    }
    (button->prev ? button->prev->next : bgpic->buttons) = button->next;
    if (button->next) button->next->prev = button->prev;
    if (button->type == LAYERBUTTON && button->layer->indexing.button == button) button->layer->indexing.button = nullptr;
    FreeHostMem(button);
}

void FreeBGPicButtons(vcState* L, vcBGPic* bgpic) {
    while (bgpic->buttons) FreeButton(L, bgpic, bgpic->buttons);
}

// Finds the button through the layer's back pointer, without walking the list; a null picture or a
// layer without a button is left alone.
void DeleteButtonOfLayer(vcState* L, vcBGPic* bgpic, vcLayer* layer) {
    if (bgpic && layer->indexing.button) FreeButton(L, bgpic, layer->indexing.button);
}

void ClearButtonHeldFlags(vcBGPic* bgpic) {
    for (vcBGPicButton* b = bgpic ? bgpic->buttons : nullptr; b; b = b->next) b->held[0] = b->held[1] = b->held[2] = 0;
}

namespace {
// Resetting a display's input state lets go of its picture's buttons.
[[maybe_unused]] const bool kReleaseHook =
    (GetDisplayInputHooks()->releaseButtons = [](vcDisplay* display) { ClearButtonHeldFlags(display->bgpic); }, true);
}  // namespace

// Returns 1 with the message filled, or 0 when there is no handler to call. The first matching
// button ends the search, so one without a handler still hides those behind it.
int PrepareButtonPressMessage(vcState* L, const vcEventRecord* e, vcEventMessage* msg) {
    vcDisplay* display = e->owner;
    vcBGPic* bgpic = display ? display->bgpic : nullptr;
    if (!bgpic) return 0;
    const int which = MouseIndex(e->type);
    const bool pressed = e->mousePressed != 0;
    for (vcBGPicButton* b = bgpic->buttons; b; b = b->next) {
        if (!IsButtonParticipating(b) || !HitTestButton(L, display, int32_t(e->mouseX), int32_t(e->mouseY), b))
            continue;
        // A release takes only the button the press was on.
        if (!pressed && !b->held[which]) continue;
        // Recorded even without a handler for this press, because the release and the hover walk
        // depend on the flag.
        b->held[which] = pressed ? 1 : 0;
        // A right release has which 1 and adds 2 + 1, which leads from onmousedown to
        // onrightmouseup.
        const int slot = BUTTON_ONMOUSEDOWN + 2 * which + (pressed ? 0 : 1);
        if (b->handlers[slot] <= 0) return 0;
        PrepareButtonMessage(msg, display, b, slot);
        return 1;
    }
    // The release met no button that was held under the pointer. The flags are cleared all the
    // same, or the old press would go on capturing the hover walk. Disabled buttons lost theirs
    // when they were disabled.
    if (!pressed)
        for (vcBGPicButton* b = bgpic->buttons; b; b = b->next)
            if (b->enabled) b->held[which] = 0;
    return 0;
}

// Call it first with resume false, then with resume true after each 1 until it returns 0. Each 1
// carries one message, and the cursors in the dispatch state mark where the next call goes on.
int PrepareButtonHoverMessage(vcState* L, bool resume, vcEventMessage* msg) {
    vcDispatchState* s = GetDispatchState();
    vcDisplay* display = resume ? s->displayCursor : FirstDisplay();
    // Resuming goes on inside the display the last call stopped in.
    bool inside = resume && display;
    for (; display; display = NextDisplay(display), inside = false) {
        vcBGPic* bgpic = display->bgpic;
        if (!inside) {
            if (!display->pointerMoved) continue;
            // Cleared before the work starts, so one movement is handled once; a resumed call
            // skips this test for the display it stopped in.
            display->pointerMoved = 0;
            if (!bgpic || !bgpic->buttons) continue;
            int32_t x, y;
            GetDisplayMousePos(display, &x, &y);
            vcBGPicButton* hit = nullptr;
            vcBGPicButton* captured = nullptr;
            // The hit is the first match, hence the newest button, while the captured one is the
            // last held button in the list.
            for (vcBGPicButton* b = bgpic->buttons; b; b = b->next) {
                if (!IsButtonParticipating(b)) continue;
                if (b->held[0] || b->held[1] || b->held[2]) captured = b;
                if (!hit && HitTestButton(L, display, x, y, b)) hit = b;
            }
            s->hitButton = hit;
            s->capturedButton = captured;
            s->buttonCursor = bgpic->buttons;
        }
        s->displayCursor = display;
        // Read again from the dispatch state on each call, since FreeButton may have set them to
        // null in the meantime.
        auto* hit = static_cast<vcBGPicButton*>(s->hitButton);
        auto* captured = static_cast<vcBGPicButton*>(s->capturedButton);
        while (auto* b = static_cast<vcBGPicButton*>(s->buttonCursor)) {
            // Moved on before the button is handled, so returning a message from below leaves the
            // cursor on the next one.
            s->buttonCursor = b->next;
            // While a button is held, only that button can be entered or left; the others keep
            // their state.
            if (!IsButtonParticipating(b) || (captured && b != captured)) continue;
            if (b == hit && !b->over) {
                if (!captured) {
                    // The out messages of other buttons go before the over message of this one.
                    // Moving from A to B with B first in the list, this call returns A's
                    // onmouseout and resets the cursor; the next call reaches B again and returns
                    // its onmouseover.
                    for (vcBGPicButton* o = bgpic->buttons; o; o = o->next) {
                        if (o == b || !o->over) continue;
                        // Cleared before the return, so the restarted walk does not report the
                        // same button twice. Without a handler the flag changes silently.
                        o->over = 0;
                        if (o->handlers[BUTTON_ONMOUSEOUT] > 0 && IsButtonParticipating(o)) {
                            // The walk starts over after this call.
                            s->buttonCursor = bgpic->buttons;
                            PrepareButtonMessage(msg, display, o, BUTTON_ONMOUSEOUT);
                            return 1;
                        }
                    }
                }
                b->over = 1;
                if (b->handlers[BUTTON_ONMOUSEOVER] > 0) {
                    PrepareButtonMessage(msg, display, b, BUTTON_ONMOUSEOVER);
                    return 1;
                }
            } else if (b != hit && b->over) {
                b->over = 0;
                if (b->handlers[BUTTON_ONMOUSEOUT] > 0) {
                    PrepareButtonMessage(msg, display, b, BUTTON_ONMOUSEOUT);
                    return 1;
                }
            }
        }
    }
    // Both cursors are cleared once the displays are through, so no position is left from the
    // finished walk.
    s->displayCursor = nullptr;
    s->buttonCursor = nullptr;
    return 0;
}

// Reads the button through the message, so the record must still exist when the handler's table is
// filled.
void SetButtonMessageFields(vcState* L, const vcEventMessage* msg) {
    const vcBGPicButton* b = AsButton(msg->button);
    SetTableFieldObjectId(L, "id", b->id);
    SetTableFieldInt(L, "x", b->left);
    SetTableFieldInt(L, "y", b->top);
    // Undoes the inclusive edges: left 10 and right 59 give width 50.
    SetTableFieldInt(L, "width", int32_t(int64_t(b->right) - b->left + 1));
    SetTableFieldInt(L, "height", int32_t(int64_t(b->bottom) - b->top + 1));
    SetTableFieldInt(L, "mousedown", int32_t(b->held[0]));
    SetTableFieldInt(L, "rightmousedown", int32_t(b->held[1]));
    SetTableFieldInt(L, "midmousedown", int32_t(b->held[2]));
    SetTableFieldObjectId(L, "display", msg->owner ? GetObjectHeaderId(msg->owner) : vcObjectId{});
    if (b->type == LAYERBUTTON) {
        SetTableFieldInt(L, "layer", GetLayerPosition(b->layer));
        SetTableFieldString(L, "layername", b->layer->name ? b->layer->name : "");
    }
}

namespace {
// Pictures and layers that go take their buttons with them.
[[maybe_unused]] const bool kSceneServices = (GetSceneServices()->freeBGPicButtons = FreeBGPicButtons,
                                              GetSceneServices()->deleteButtonOfLayer = DeleteButtonOfLayer, true);
}  // namespace
