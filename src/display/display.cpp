#include "display/display.h"

vcDisplayListState* GetDisplayListState() {
    static vcDisplayListState state;
    return &state;
}

int HasDisplayAdapter() { return GetDisplayListState()->displayAdapter != nullptr; }

vcDisplay* FindListedDisplay(const vcObjectId& id) {
    if (id.number == 0 && !id.pointer) return nullptr;
    for (vcDisplay* d = FirstDisplay(); d; d = NextDisplay(d))
        if (d->idNumber == id.number && d->idPointer == id.pointer) return d;
    return nullptr;
}

void ResetDisplayInputState(vcDisplay* display) { display->pointerMoved = 0; }
