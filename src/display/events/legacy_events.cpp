/*
 * Keeps one process-wide list of rectangles and keys and turns matching input into a jump to a
 * script label. Commands add, change, enable and remove entries by kind and id. Clicks and key
 * presses are matched against the event queue, hovering against the current pointer position, and
 * both paths end in JumpToLabel, which leaves an offset and a function for the VM to act on. The
 * shared state also remembers the hovered entry, the matched key and the last shared-label id,
 * which later commands read.
 */
#include "display/events/legacy_events.h"

#include <cstdio>
#include <cstring>

#include "core/runtime/constants.h"
#include "core/runtime/event_queue.h"
#include "core/runtime/memory.h"
#include "core/text/encoding.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/interp.h"
#include "core/vm/object.h"
#include "core/vm/state.h"
#include "display/display_input.h"
#include "display/events/keys.h"
#include "surface/display.h"
#include "surface/event_types.h"

namespace {

vcLegacyEventState& State() {
    static vcLegacyEventState state;
    return state;
}

vcDisplay* CurrentDisplay() { return GetDisplayListState()->currentDisplay; }

// The shared-label flag word of a kind, or null.
uint32_t* SharedFlag(uint32_t kind) {
    vcLegacyEventState& s = State();
    // The indices follow the order of the shared-label kinds, so index 0 is the word that
    // SetEventEnabled and AddLegacyEventByName reach as LEGACY_ONBUTTONCLICKALL -
    // LEGACY_ONBUTTONCLICKALL. Both mappings have to change together.
    switch (kind) {
    case LEGACY_ONBUTTONCLICK: return &s.legacyAllFlags[0];
    case LEGACY_ONBUTTONRIGHTCLICK: return &s.legacyAllFlags[1];
    case LEGACY_ONBUTTONOVER: return &s.legacyAllFlags[2];
    case LEGACY_ONKEYDOWN: return &s.legacyAllFlags[3];
    default: return nullptr;
    }
}

struct vcLabelNames {
    uint32_t kind;
    const char* format;
    const char* shared;
};
// Each format takes the entry's id as its one argument. A kind without a row here, such as the
// window kinds, has no label name of its own.
constexpr vcLabelNames kLabelNames[] = {
    {LEGACY_ONBUTTONOVER, "ONBUTTONOVER%d", "ONBUTTONOVERALL"},
    {LEGACY_ONBUTTONCLICK, "ONBUTTONCLICK%d", "ONBUTTONCLICKALL"},
    {LEGACY_ONBUTTONRIGHTCLICK, "ONBUTTONRIGHTCLICK%d", "ONBUTTONRIGHTCLICKALL"},
    {LEGACY_ONKEYDOWN, "ONKEYDOWN%d", "ONKEYDOWNALL"},
};

struct vcLegacyName {
    const char* name;
    uint32_t kind;
};
constexpr vcLegacyName kLegacyEventNames[] = {
    {"MOVEWINDOW", LEGACY_MOVEWINDOW},
    {"SIZEWINDOW", LEGACY_SIZEWINDOW},
    {"INACTIVEWINDOW", LEGACY_INACTIVEWINDOW},
    {"ACTIVEWINDOW", LEGACY_ACTIVEWINDOW},
    {"CLOSEWINDOW", LEGACY_CLOSEWINDOW},
    {"ONBUTTONCLICKALL", LEGACY_ONBUTTONCLICKALL},
    {"ONBUTTONRIGHTCLICKALL", LEGACY_ONBUTTONRIGHTCLICKALL},
    {"ONBUTTONOVERALL", LEGACY_ONBUTTONOVERALL},
    {"ONKEYDOWNALL", LEGACY_ONKEYDOWNALL},
};

// The script's main chunk: its labels index that function's code.
const vcProto* MainChunk(vcState* L) {
    // Walks from the outermost call inwards and takes the first script function. Native frames are
    // skipped because they have no vcProto to jump in.
    for (vcCallInfo* ci = L->baseCi; ci <= L->ci; ++ci) {
        if (ci->state & CIST_NATIVE) continue;
        // The called function sits in the stack slot just below its frame's base.
        const vcValue* f = ci->base - 1;
        if (f->type == VMT_FUNCTION && !ToClosure(f)->isNative) return ToClosure(f)->proto;
    }
    return nullptr;
}

// Looks up the entry's label and, when it exists, asks the VM to call it
// as a subroutine once the current command returns. 1 when it does.
int JumpToLabel(vcState* L, const vcLegacyEvent* e) {
    char name[64] = {};
    uint32_t* shared = SharedFlag(e->kind);
    for (const vcLabelNames& row : kLabelNames) {
        if (row.kind != e->kind) continue;
        if (shared && *shared) std::snprintf(name, sizeof name, "%s", row.shared);
        else std::snprintf(name, sizeof name, row.format, e->id);
    }
    int position = FindLabel(L, name);
    // Nothing has been written yet, so a missing label leaves the previous event code and the VM's
    // jump fields as they were.
    if (position < 0) return 0;
    // A shared label's name does not carry the id, so it is kept here for CmdGetEventCode. A jump
    // to a numbered label leaves the old value.
    if (shared && *shared) State().lastEventCode = e->id;
    vcInterpState* S = GetInterpState();
    // The jump is relative to the calling instruction: a label at 120 with callPcIndex 100 gives
    // 20, and a label before the call gives a negative offset.
    S->jumpOffset = position - S->callPcIndex;
    S->jumpProto = MainChunk(L);
    return 1;
}

bool Contains(const vcLegacyEvent* e, int32_t x, int32_t y) {
    return e->x1 <= x && x <= e->x2 && e->y1 <= y && y <= e->y2;
}

int32_t ToDisplayPixels(int32_t position, int32_t border, double ratio) {
    // The border comes off before the scaling: position 210 with border 10 and ratio 2 gives 100.
    // A ratio of 0 or less means no scaling, which also avoids the division by zero.
    double v = double(position) - border;
    if (ratio > 0) v /= ratio;
    return static_cast<int32_t>(v);
}

// The key name a pressed key is matched with: a named key up to LSHIFT,
// else the character.
void KeyNameOf(uint32_t code, char* out) {
    for (int row = 0; row < KEYNAME_COUNT; ++row) {
        if (keyNameTable[row].code == code) {
            std::snprintf(out, 16, "%s", keyNameTable[row].name);
            return;
        }
        // The break follows the comparison, so LSHIFT itself is still found by name, while the
        // rows after it are not.
        if (keyNameTable[row].code == KEYCODE_LSHIFT) break;
    }
    EncodeChar(out, code);
}

// 1 when the queued event fires the entry.
bool Matches(vcLegacyEvent* e, const vcEventRecord& r, const vcDisplay* d, const char* keyName) {
    switch (e->kind) {
    case LEGACY_ONBUTTONCLICK:
    case LEGACY_ONBUTTONRIGHTCLICK: {
        uint32_t type = e->kind == LEGACY_ONBUTTONCLICK ? EVENTTYPE_LEFTMOUSE : EVENTTYPE_RIGHTMOUSE;
        // Releases share the event type with presses, so the pressed flag is needed to fire once
        // per click.
        if (r.type != type || !r.mousePressed) return false;
        return Contains(e, ToDisplayPixels(int32_t(r.mouseX), d->borderLeft, d->scaleRatioX),
                        ToDisplayPixels(int32_t(r.mouseY), d->borderTop, d->scaleRatioY));
    }
    case LEGACY_ONKEYDOWN:
        if (r.type != EVENTTYPE_KEY || !r.keyPressed || !e->text || CompareNoCase(keyName, e->text) != 0) return false;
        // CmdWhileKeyDown takes no key argument and polls the code stored here.
        State().lastLegacyKey = r.keyCode;
        return true;
    // Hover entries end up here too: they depend on where the pointer is now and are served by
    // TestLegacyHover, not by the queue.
    default: return false;
    }
}

char* CopyText(const char* text) {
    size_t n = std::strlen(text);
    auto* copy = static_cast<char*>(AllocHostMem(n + 1, 0));
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}

// The caller must have unlinked the entry first.
void FreeEntry(vcLegacyEvent* e) {
    vcLegacyEventState& s = State();
    // CmdWhileMouseOn reads the rectangle through this pointer on each turn of its loop, so it
    // must not outlive the entry.
    if (s.hoverLegacyEvent == e) s.hoverLegacyEvent = nullptr;
    if (e->kind == LEGACY_CLOSEWINDOW)
        if (vcDisplay* d = CurrentDisplay()) d->closeRequest = 0;
    FreeHostMem(e->text);
    FreeHostMem(e);
}

int32_t IntArg(vcState* L, int index) { return ToInt32Saturated(CheckNumber(L, index)); }

// The three entries of a legacy button.
constexpr uint32_t kButtonKinds[] = {LEGACY_ONBUTTONOVER, LEGACY_ONBUTTONCLICK, LEGACY_ONBUTTONRIGHTCLICK};

int SetEventEnabled(vcState* L, uint32_t flag) {
    CheckArgCount(L, 2, 2, 0, 0);
    uint32_t kind = uint32_t(IntArg(L, 1));
    int32_t id = IntArg(L, 2);
    if (kind == LEGACY_CLOSEWINDOW) {
        if (vcDisplay* d = CurrentDisplay()) d->closeRequest = flag;
    } else if (kind >= LEGACY_ONBUTTONCLICKALL && kind <= LEGACY_ONKEYDOWNALL) {
        // For the shared kinds the flag changes whatever id was passed: kind 12 writes index 1.
        // The loop below then handles the entries that match both kind and id.
        State().legacyAllFlags[kind - LEGACY_ONBUTTONCLICKALL] = flag;
    }
    for (vcLegacyEvent* e = State().legacyEventList; e; e = e->next)
        if (e->kind == kind && e->id == id) e->enabled = flag;
    return 0;
}

}  // namespace

vcLegacyEventState* GetLegacyEventState() { return &State(); }

// Duplicates of a kind and id are accepted. The new entry goes to the tail, so the older one is
// tested first.
vcErrorCode AddLegacyEvent(uint32_t kind, int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           const char* text) {
    auto* e = static_cast<vcLegacyEvent*>(AllocHostMem(sizeof(vcLegacyEvent), 1));
    if (!e) return ERR_MEM;
    // The text is copied before the entry is linked, so on failure there is only the entry itself
    // to free and the list is untouched.
    if (text && !(e->text = CopyText(text))) {
        FreeHostMem(e);
        return ERR_MEM;
    }
    *e = {nullptr, kind, id, x1, y1, x2, y2, e->text, 1};
    // Walking the links instead of the entries makes the empty list an ordinary case: the tail is
    // then the list head itself.
    vcLegacyEvent** tail = &State().legacyEventList;
    while (*tail) tail = &(*tail)->next;
    *tail = e;
    return 0;
}

vcErrorCode ModifyLegacyEvent(uint32_t kind, int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                              const char* text) {
    for (vcLegacyEvent* e = State().legacyEventList; e; e = e->next) {
        if (e->kind != kind || e->id != id) continue;
        if (text) {
            // The copy is made before the old name is freed, so an entry keeps its name when
            // memory runs out.
            char* copy = CopyText(text);
            if (!copy) return ERR_MEM;
            FreeHostMem(e->text);
            e->text = copy;
        }
        e->x1 = x1, e->y1 = y1, e->x2 = x2, e->y2 = y2;
    }
    return 0;
}

void RemoveLegacyEvent(uint32_t kind, int32_t id) {
    for (vcLegacyEvent** link = &State().legacyEventList; *link;) {
        vcLegacyEvent* e = *link;
        if (e->kind == kind && e->id == id) {
            *link = e->next;
            FreeEntry(e);
        } else {
            // The link advances only past an entry that stays. After a removal it already points
            // at the successor, so adjacent duplicates are removed as well.
            link = &e->next;
        }
    }
}

vcErrorCode AddLegacyEventByName(const char* name) {
    for (const vcLegacyName& row : kLegacyEventNames) {
        if (CompareNoCase(name, row.name) != 0) continue;
        if (row.kind == LEGACY_CLOSEWINDOW) {
            if (vcDisplay* d = CurrentDisplay()) d->closeRequest = 1;
        } else if (row.kind >= LEGACY_ONBUTTONCLICKALL) {
            State().legacyAllFlags[row.kind - LEGACY_ONBUTTONCLICKALL] = 1;
        }
        return AddLegacyEvent(row.kind, 0, 0, 0, 0, 0, nullptr);
    }
    return ERR_WRONGUSAGE;
}

void FreeLegacyEvents() {
    vcLegacyEventState& s = State();
    while (vcLegacyEvent* e = s.legacyEventList) {
        // The head moves on before the entry is freed, since its next pointer is gone afterwards.
        s.legacyEventList = e->next;
        FreeEntry(e);
    }
}

void ResetLegacyEventState() {
    // The entries must go first: the assignment below overwrites the list head and would leak
    // them.
    FreeLegacyEvents();
    State() = vcLegacyEventState{};
}

int ScanQueueForLegacyJump(vcState* L) {
    vcLegacyEventState& s = State();
    if (!s.legacyEventList) return 0;
    vcEventRecord r{};
    for (int32_t i = 0; PeekQueuedEvent(L, i, &r, 0); ++i) {
        if (!r.owner) continue;
        // The borders and scale of the current display are preferred, and the event's owner stands
        // in when there is none.
        const vcDisplay* d = CurrentDisplay() ? CurrentDisplay() : r.owner;
        char keyName[16] = {};
        if (r.type == EVENTTYPE_KEY && r.keyPressed) KeyNameOf(r.keyCode, keyName);
        // List order decides between overlapping buttons: the earliest enabled entry that matches
        // is the one tried.
        for (vcLegacyEvent* e = s.legacyEventList; e; e = e->next) {
            if (!e->enabled || !Matches(e, r, d, keyName)) continue;
            // The first match decides; without its label the event stays.
            if (!JumpToLabel(L, e)) break;
            DropQueuedEvents(L, i, 0);
            return 1;
        }
    }
    return 0;
}

int IsPointerOnLegacyEvent(const vcLegacyEvent* e) {
    vcDisplay* d = CurrentDisplay();
    return d && e && Contains(e, GetDisplayMouseX(d), GetDisplayMouseY(d));
}

int TestLegacyHover(vcState* L) {
    vcLegacyEventState& s = State();
    vcDisplay* d = CurrentDisplay();
    if (!s.legacyEventList || !d || d->state != DISPSTATE_OPEN) return 0;
    const int32_t x = GetDisplayMouseX(d), y = GetDisplayMouseY(d);
    for (vcLegacyEvent* e = s.legacyEventList; e; e = e->next) {
        if (!e->enabled || e->kind != LEGACY_ONBUTTONOVER || !Contains(e, x, y)) continue;
        // Set before the jump so that a CmdWhileMouseOn inside the label knows which rectangle to
        // watch.
        s.hoverLegacyEvent = e;
        if (JumpToLabel(L, e)) return 1;
    }
    return 0;
}

int CmdCreateButton(vcState* L) {
    CheckArgCount(L, 5, 5, 0, 0);
    int32_t id = IntArg(L, 1), x1 = IntArg(L, 2), y1 = IntArg(L, 3), x2 = IntArg(L, 4), y2 = IntArg(L, 5);
    for (uint32_t kind : kButtonKinds)
        if (vcErrorCode err = AddLegacyEvent(kind, id, x1, y1, x2, y2, nullptr)) return err;
    return 0;
}

int CmdModifyButton(vcState* L) {
    CheckArgCount(L, 5, 5, 0, 0);
    int32_t id = IntArg(L, 1), x1 = IntArg(L, 2), y1 = IntArg(L, 3), x2 = IntArg(L, 4), y2 = IntArg(L, 5);
    // The result can be ignored: without a text to copy, ModifyLegacyEvent has no way to fail.
    for (uint32_t kind : kButtonKinds) ModifyLegacyEvent(kind, id, x1, y1, x2, y2, nullptr);
    return 0;
}

int CmdRemoveButton(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    int32_t id = IntArg(L, 1);
    for (uint32_t kind : kButtonKinds) RemoveLegacyEvent(kind, id);
    return 0;
}

int CmdCreateKeyDown(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    int32_t id = IntArg(L, 1);
    return AddLegacyEvent(LEGACY_ONKEYDOWN, id, 0, 0, 0, 0, CheckLString(L, 2, nullptr));
}

int CmdModifyKeyDown(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    int32_t id = IntArg(L, 1);
    return ModifyLegacyEvent(LEGACY_ONKEYDOWN, id, 0, 0, 0, 0, CheckLString(L, 2, nullptr));
}

int CmdRemoveKeyDown(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    RemoveLegacyEvent(LEGACY_ONKEYDOWN, IntArg(L, 1));
    return 0;
}

int CmdEnableEvent(vcState* L) { return SetEventEnabled(L, 1); }

int CmdDisableEvent(vcState* L) { return SetEventEnabled(L, 0); }

int CmdClearEvents(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    // Freeing a LEGACY_CLOSEWINDOW entry also clears the current display's closeRequest.
    FreeLegacyEvents();
    return 0;
}

int CmdGetEventCode(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    PushNumber(L, State().lastEventCode);
    return 1;
}
