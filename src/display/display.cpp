/*
 * Holds the program-wide display list state in one function-local static, and offers the list
 * lock, lookups by object id and by window handle, and the resetting of a record's input and
 * handler fields. The id lookup walks the list without locking, while the window lookup holds the
 * lock for its whole walk.
 */
#include "display/display.h"

#include <cstring>

#include "platform/x11/x11_window.h"

vcDisplayListState* GetDisplayListState() {
    static vcDisplayListState state;
    return &state;
}

int HasDisplayAdapter() { return GetDisplayListState()->displayAdapter != nullptr; }

vcDisplay* FindListedDisplay(const vcObjectId& id) {
    // Number 0 with a null pointer is the empty id, which matches no record.
    if (id.number == 0 && !id.pointer) return nullptr;
    for (vcDisplay* d = FirstDisplay(); d; d = NextDisplay(d))
        if (d->idNumber == id.number && d->idPointer == id.pointer) return d;
    return nullptr;
}

void LockDisplayList() {
    if (vcMutex* lock = GetDisplayListState()->displayListLock) LockMutex(lock);
}

void UnlockDisplayList() {
    if (vcMutex* lock = GetDisplayListState()->displayListLock) UnlockMutex(lock);
}

vcDisplay* FindDisplayByWindow(const void* handle) {
    if (!handle) return nullptr;
    LockDisplayList();
    vcDisplay* found = nullptr;
    // A match ends the loop through its condition instead of a return, so the unlock below runs
    // either way.
    for (vcDisplay* d = FirstDisplay(); d && !found; d = NextDisplay(d))
        if (d->windowHandle == handle) found = d;
    UnlockDisplayList();
    return found;
}

void ResetDisplayInputState(vcDisplay* display) {
    std::memset(display->keyStates, 0, sizeof display->keyStates);
    std::memset(display->rawKeyStates, 0, sizeof display->rawKeyStates);
    display->leftButton = display->rightButton = display->middleButton = 0;
    display->pointerMoved = 0;
    if (vcX11Window* window = X11LiveWindowOf(display)) X11ResetInputWords(window);
}

void InitDisplayHandlerSlots(vcDisplay* display) {
    for (vcHandlerSlot& slot : display->handlers) slot = {-1, -1};
}
