/*
 * Keeps the program-wide display list state and looks displays up in it by id or window handle.
 * The other functions work on a single record: they scale coordinates, save and restore its
 * drawing state, reset its input and clamp its regions. SaveDisplayDrawState and
 * RestoreDisplayDrawState form a pair guarded by drawStateSaved.
 */
#include "surface/display.h"

#include <cstring>

#include "surface/adapter_bitmap.h"

// A function-local static is constructed at the first call, so the state is ready even for code
// running during static initialisation.
vcDisplayListState* GetDisplayListState() {
    static vcDisplayListState state;
    return &state;
}

void LockDisplayList() {
    if (vcMutex* lock = GetDisplayListState()->displayListLock) LockMutex(lock);
}

// The lock pointer is read again here, so it must not change between locking and unlocking.
void UnlockDisplayList() {
    if (vcMutex* lock = GetDisplayListState()->displayListLock) UnlockMutex(lock);
}

int HasDisplayAdapter() { return GetDisplayListState()->displayAdapter != nullptr; }

vcDisplay* FindListedDisplay(const vcObjectId& id) {
    // {0, null} means no id at all and must not match a record. The walk takes no lock itself.
    if (id.number == 0 && !id.pointer) return nullptr;
    for (vcDisplay* d = FirstDisplay(); d; d = NextDisplay(d))
        if (d->idNumber == id.number && d->idPointer == id.pointer) return d;
    return nullptr;
}

vcErrorCode FindDisplayById(vcObjectId id, vcDisplay** out) {
    for (vcDisplay* d = FirstDisplay(); d; d = NextDisplay(d)) {
        if (GetObjectHeaderId(d) == id) {
            *out = d;
            return 0;
        }
    }
    *out = nullptr;
    return ObjectNotFound(id, ERR_FINDDISPLAY);
}

vcDisplay* FindDisplayByWindow(const void* handle) {
    if (!handle) return nullptr;
    LockDisplayList();
    vcDisplay* found = nullptr;
    // The loop ends through found instead of returning, so the unlock below is reached.
    for (vcDisplay* d = FirstDisplay(); d && !found; d = NextDisplay(d))
        if (d->windowHandle == handle) found = d;
    UnlockDisplayList();
    return found;
}

vcErrorCode GetDisplayForBitMaps(vcObjectId id, vcDisplay** out) {
    *out = nullptr;
    if (!QueryAdapterCaps(ADAPTERCAP_PERDISPLAY)) return 0;
    // The search works on a local pointer, so the caller's stays null on every error return.
    vcDisplay* display = GetDisplayListState()->currentDisplay;
    if (id.number || id.pointer)
        if (vcErrorCode err = FindDisplayById(id, &display)) return err;
    if (!display || !display->windowHandle) return ERR_HWBMCLOSEDISP;
    *out = display;
    return 0;
}

namespace {

int32_t ScaleCoord(int32_t v, double factor) {
    // The v <= 0 test also lets DISPLAY_CENTER and DISPLAY_NATIVE through unscaled, as both are
    // negative; the two positive special values need their own tests.
    if (v <= 0 || v == DISPLAY_KEEPPOSITION || v == DISPLAY_NOTGIVEN) return v;
    const double scaled = double(v) * factor;
    // Written as a negated comparison so that NaN enters the branch too. Converting NaN or an
    // out-of-range double to int32_t would be undefined.
    if (!(scaled < 2147483647.0)) return scaled != scaled ? v : INT32_MAX;  // NaN keeps the value
    if (scaled <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

}  // namespace

void ScaleDisplayCoords(const vcDisplay* display, int32_t* x, int32_t* y) {
    if (!display->coordScaling) return;
    if (x) *x = ScaleCoord(*x, display->scaleFactor);
    if (y) *y = ScaleCoord(*y, display->scaleFactor);
}

void ResetDrawLimits(int32_t limits[4], int32_t width) {
    limits[0] = limits[1] = limits[2] = 0;
    limits[3] = width - 1;
}

void SaveDisplayDrawState(vcDisplay* display, int keepLayers, int32_t width) {
    // A second save before the restore would overwrite the original state with the temporary one.
    // It therefore returns at once, leaving layers and limits as they are.
    if (display->drawStateSaved) return;
    display->drawStateSaved = 1;
    display->savedLayersOn = display->layersOn;
    std::memcpy(display->savedDrawLimits, display->drawLimits, sizeof display->drawLimits);
    if (keepLayers != 1) display->layersOn = 0;
    ResetDrawLimits(display->drawLimits, width);
}

void RestoreDisplayDrawState(vcDisplay* display) {
    if (!display->drawStateSaved) return;
    std::memcpy(display->drawLimits, display->savedDrawLimits, sizeof display->drawLimits);
    display->layersOn = display->savedLayersOn;
    display->drawStateSaved = 0;
}

namespace {
vcDisplayInputHooks inputHooks;
}  // namespace

vcDisplayInputHooks* GetDisplayInputHooks() { return &inputHooks; }

void ResetDisplayInputState(vcDisplay* display) {
    std::memset(display->keyStates, 0, sizeof display->keyStates);
    std::memset(display->rawKeyStates, 0, sizeof display->rawKeyStates);
    display->leftButton = display->rightButton = display->middleButton = 0;
    display->pointerMoved = 0;
    // Both hooks are optional, and they run after the record's own fields are cleared.
    if (inputHooks.releaseButtons) inputHooks.releaseButtons(display);
    if (inputHooks.resetWindowInput) inputHooks.resetWindowInput(display);
}

void InitDisplayHandlerSlots(vcDisplay* display) {
    for (vcHandlerSlot& slot : display->handlers) slot = {-1, -1};
}

void ClampDisplayRegions(const vcDisplay* display, vcDisplayRegion* regions, int n) {
    const int64_t w = display->width, h = display->height;
    for (int i = 0; i < n; ++i) {
        vcDisplayRegion& r = regions[i];
        // The size is trimmed against the original position, before that is moved. With display
        // width 100, a region at x = 120 of width 30 gets width -20, then x = 99, and finally
        // width 1. The sum is 64-bit so that large values cannot overflow.
        if (int64_t(r.x) + r.width > w) r.width = static_cast<int32_t>(w - r.x);
        if (int64_t(r.y) + r.height > h) r.height = static_cast<int32_t>(h - r.y);
        if (r.x >= w) r.x = static_cast<int32_t>(w - 1);
        if (r.y >= h) r.y = static_cast<int32_t>(h - 1);
        if (r.width < 1) r.width = 1;
        if (r.height < 1) r.height = 1;
    }
}
