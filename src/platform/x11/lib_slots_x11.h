// Slot groups of the X extension libraries bound at run time. A slot
// carries the name and type of the library function it holds; callers call
// through the slot of the same name after checking that its library is
// bound (IsRuntimeLibraryBound).
#pragma once

#include <X11/Xcursor/Xcursor.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/extensions/xf86vmode.h>

#include "platform/x11/lib_funcs.h"
#include "platform/x11/lib_slot.h"

struct vcXFixesFuncs {
    VC_XFIXES_FUNCS(VC_LIB_SLOT)
};
struct vcXcursorFuncs {
    VC_XCURSOR_FUNCS(VC_LIB_SLOT)
};
struct vcXVidModeFuncs {
    VC_XVIDMODE_FUNCS(VC_LIB_SLOT)
};
struct vcXssFuncs {
    VC_XSS_FUNCS(VC_LIB_SLOT)
};
struct vcXRandRFuncs {
    VC_XRANDR_FUNCS(VC_LIB_SLOT)
};
struct vcXInputFuncs {
    VC_XINPUT_FUNCS(VC_LIB_SLOT)
};

vcXFixesFuncs* GetXFixesFuncs();
vcXcursorFuncs* GetXcursorFuncs();
vcXVidModeFuncs* GetXVidModeFuncs();
vcXssFuncs* GetXssFuncs();
vcXRandRFuncs* GetXRandRFuncs();
vcXInputFuncs* GetXInputFuncs();
