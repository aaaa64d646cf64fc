#include "platform/x11/runtime_libs.h"

#include <dlfcn.h>

#include <cstddef>
#include <cstring>

#include "platform/console.h"
#include "platform/x11/lib_slots_alsa.h"
#include "platform/x11/lib_slots_gtk.h"
#include "platform/x11/lib_slots_x11.h"

namespace {

struct vcLibSymbol {
    const char* name;
    size_t offset;  // of the slot in its group
    int checked;    // a missing one is warned about and makes the group unusable
};

#define VC_SYMBOL(name, checked) {#name, offsetof(VC_GROUP, name), checked},
#define VC_GROUP vcAlsaFuncs
const vcLibSymbol kAlsaSymbols[] = {VC_ALSA_FUNCS(VC_SYMBOL){nullptr, 0, 0}};
#undef VC_GROUP
#define VC_GROUP vcXFixesFuncs
const vcLibSymbol kXFixesSymbols[] = {VC_XFIXES_FUNCS(VC_SYMBOL){nullptr, 0, 0}};
#undef VC_GROUP
#define VC_GROUP vcXcursorFuncs
const vcLibSymbol kXcursorSymbols[] = {VC_XCURSOR_FUNCS(VC_SYMBOL){nullptr, 0, 0}};
#undef VC_GROUP
#define VC_GROUP vcXVidModeFuncs
const vcLibSymbol kXVidModeSymbols[] = {VC_XVIDMODE_FUNCS(VC_SYMBOL){nullptr, 0, 0}};
#undef VC_GROUP
#define VC_GROUP vcPangoFuncs
const vcLibSymbol kPangoSymbols[] = {VC_PANGO_FUNCS(VC_SYMBOL){nullptr, 0, 0}};
#undef VC_GROUP
#define VC_GROUP vcXRandRFuncs
const vcLibSymbol kXRandRSymbols[] = {VC_XRANDR_FUNCS(VC_SYMBOL){nullptr, 0, 0}};
#undef VC_GROUP
#define VC_GROUP vcXssFuncs
const vcLibSymbol kXssSymbols[] = {VC_XSS_FUNCS(VC_SYMBOL){nullptr, 0, 0}};
#undef VC_GROUP
#define VC_GROUP vcNotifyFuncs
const vcLibSymbol kNotifySymbols[] = {VC_NOTIFY_FUNCS(VC_SYMBOL){nullptr, 0, 0}};
#undef VC_GROUP
#define VC_GROUP vcGtkFuncs
const vcLibSymbol kGtkSymbols[] = {VC_GTK_FUNCS(VC_SYMBOL){nullptr, 0, 0}};
#undef VC_GROUP
#define VC_GROUP vcGLibFuncs
const vcLibSymbol kGLibSymbols[] = {VC_GLIB_FUNCS(VC_SYMBOL){nullptr, 0, 0}};
#undef VC_GROUP
#define VC_GROUP vcGObjectFuncs
const vcLibSymbol kGObjectSymbols[] = {VC_GOBJECT_FUNCS(VC_SYMBOL){nullptr, 0, 0}};
#undef VC_GROUP
#undef VC_SYMBOL

struct vcSlotGroups {
    vcAlsaFuncs alsa;
    vcXFixesFuncs xfixes;
    vcXcursorFuncs xcursor;
    vcXVidModeFuncs xvidmode;
    vcPangoFuncs pango;
    vcXRandRFuncs xrandr;
    vcXssFuncs xss;
    vcNotifyFuncs notify;
    vcGtkFuncs gtk;
    vcGLibFuncs glib;
    vcGObjectFuncs gobject;
};

vcSlotGroups& Groups() {
    static vcSlotGroups groups{};
    return groups;
}

vcRuntimeLibsState& State() {
    static vcRuntimeLibsState state;
    return state;
}

struct vcLibraryRow {
    const char* file;
    const char* warningTag;  // null: missing functions are not reported
    const vcLibSymbol* symbols;
    size_t groupOffset;  // of the group in vcSlotGroups
    size_t groupSize;
};

// Indexed by vcRuntimeLibrary (the opening order).
const vcLibraryRow kLibraries[VCLIB_COUNT] = {
    {"libasound.so.2", "alsa_base", kAlsaSymbols, offsetof(vcSlotGroups, alsa), sizeof(vcAlsaFuncs)},
    {"libXfixes.so.3", "xfixes_base", kXFixesSymbols, offsetof(vcSlotGroups, xfixes), sizeof(vcXFixesFuncs)},
    {"libXcursor.so.1", "xcursor_base", kXcursorSymbols, offsetof(vcSlotGroups, xcursor), sizeof(vcXcursorFuncs)},
    {"libXxf86vm.so.1", "xvidmode_base", kXVidModeSymbols, offsetof(vcSlotGroups, xvidmode),
     sizeof(vcXVidModeFuncs)},
    {"libpango-1.0.so.0", "pango_base", kPangoSymbols, offsetof(vcSlotGroups, pango), sizeof(vcPangoFuncs)},
    {"libXrandr.so.2", nullptr, kXRandRSymbols, offsetof(vcSlotGroups, xrandr), sizeof(vcXRandRFuncs)},
    {"libXss.so.1", "xscrnsaver_base", kXssSymbols, offsetof(vcSlotGroups, xss), sizeof(vcXssFuncs)},
    {"libnotify.so.4", "notify_base", kNotifySymbols, offsetof(vcSlotGroups, notify), sizeof(vcNotifyFuncs)},
    {"libgtk-x11-2.0.so.0", "gtk_base", kGtkSymbols, offsetof(vcSlotGroups, gtk), sizeof(vcGtkFuncs)},
    {"libglib-2.0.so.0", "glib_base", kGLibSymbols, offsetof(vcSlotGroups, glib), sizeof(vcGLibFuncs)},
    {"libgobject-2.0.so.0", "gobject_base", kGObjectSymbols, offsetof(vcSlotGroups, gobject),
     sizeof(vcGObjectFuncs)},
};

const vcRuntimeLibrary kBindOrder[] = {VCLIB_GTK,     VCLIB_GLIB,     VCLIB_GOBJECT, VCLIB_PANGO,
                                       VCLIB_ALSA,    VCLIB_XFIXES,   VCLIB_XCURSOR, VCLIB_XVIDMODE,
                                       VCLIB_XSS,     VCLIB_XRANDR,   VCLIB_NOTIFY};
const vcRuntimeLibrary kGtkFamily[] = {VCLIB_GTK, VCLIB_GLIB, VCLIB_GOBJECT};

unsigned char* GroupBytes(vcRuntimeLibrary library) {
    return reinterpret_cast<unsigned char*>(&Groups()) + kLibraries[library].groupOffset;
}

// The handle a test-installed group stands behind: never passed to dlclose.
void* InstalledMarker() {
    static char marker;
    return &marker;
}

void Forget(vcRuntimeLibrary library) {
    vcRuntimeLibsState& s = State();
    if (s.handles[library] && !s.installed[library]) dlclose(s.handles[library]);
    s.handles[library] = nullptr;
    s.installed[library] = 0;
    std::memset(GroupBytes(library), 0, kLibraries[library].groupSize);
}

// Binds every slot of the group; false when a function the group needs is
// missing (each checked one is reported).
bool BindGroup(vcRuntimeLibrary library, bool* reported) {
    const vcLibraryRow& row = kLibraries[library];
    bool complete = true;
    for (const vcLibSymbol* sym = row.symbols; sym->name; ++sym) {
        void* address = dlsym(State().handles[library], sym->name);
        std::memcpy(GroupBytes(library) + sym->offset, &address, sizeof address);
        if (address) continue;
        if (library == VCLIB_XRANDR) complete = false;
        if (sym->checked && row.warningTag) {
            PrintConsoleErrorF("WARNING: Library function %s not found in %s!\n", sym->name, row.warningTag);
            *reported = true;
            complete = false;
        }
    }
    return complete;
}

void KeepGtkFamilyTogether() {
    vcRuntimeLibsState& s = State();
    bool all = true;
    for (vcRuntimeLibrary l : kGtkFamily) all = all && s.handles[l];
    if (!all)
        for (vcRuntimeLibrary l : kGtkFamily) Forget(l);
    s.gtkAvailable = all ? 1 : 0;
}

}  // namespace

vcRuntimeLibsState* GetRuntimeLibsState() { return &State(); }

vcAlsaFuncs* GetAlsaFuncs() { return &Groups().alsa; }
vcXFixesFuncs* GetXFixesFuncs() { return &Groups().xfixes; }
vcXcursorFuncs* GetXcursorFuncs() { return &Groups().xcursor; }
vcXVidModeFuncs* GetXVidModeFuncs() { return &Groups().xvidmode; }
vcXssFuncs* GetXssFuncs() { return &Groups().xss; }
vcXRandRFuncs* GetXRandRFuncs() { return &Groups().xrandr; }
vcGtkFuncs* GetGtkFuncs() { return &Groups().gtk; }
vcGLibFuncs* GetGLibFuncs() { return &Groups().glib; }
vcGObjectFuncs* GetGObjectFuncs() { return &Groups().gobject; }
vcPangoFuncs* GetPangoFuncs() { return &Groups().pango; }
vcNotifyFuncs* GetNotifyFuncs() { return &Groups().notify; }

const char* GetRuntimeLibraryFile(vcRuntimeLibrary library) { return kLibraries[library].file; }

int IsRuntimeLibraryBound(vcRuntimeLibrary library) { return State().handles[library] != nullptr; }

void LoadRuntimeLibraries() {
    vcRuntimeLibsState& s = State();
    for (int l = 0; l < VCLIB_COUNT; ++l) {
        if (s.installed[l]) continue;
        const char* file = s.fileNames[l] ? s.fileNames[l] : kLibraries[l].file;
        // Never unmapped again: GLib keeps threads and Xlib keeps the
        // extensions' close hooks in its Displays, which would then run
        // code that is gone.
        s.handles[l] = dlopen(file, RTLD_LAZY | RTLD_NODELETE);
    }
    KeepGtkFamilyTogether();
    bool reported = false;
    for (vcRuntimeLibrary l : kBindOrder) {
        if (!s.handles[l] || s.installed[l]) continue;
        if (!BindGroup(l, &reported)) Forget(l);
    }
    KeepGtkFamilyTogether();
    s.xrandrAvailable = s.handles[VCLIB_XRANDR] ? 1 : 0;
    if (reported) PrintConsoleErrorF("WARNING: Could not import all symbols -- Vellacort might crash!\n");
}

void UnloadRuntimeLibraries() {
    vcRuntimeLibsState& s = State();
    for (int l = 0; l < VCLIB_COUNT; ++l) Forget(static_cast<vcRuntimeLibrary>(l));
    s.gtkAvailable = 0;
    s.xrandrAvailable = 0;
}

void InstallSlotGroup(vcRuntimeLibrary library, const void* group, size_t size) {
    if (size != kLibraries[library].groupSize) return;
    Forget(library);
    std::memcpy(GroupBytes(library), group, size);
    State().handles[library] = InstalledMarker();
    State().installed[library] = 1;
    if (library == VCLIB_XRANDR) State().xrandrAvailable = 1;
}
