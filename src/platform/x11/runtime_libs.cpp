/*
 * Opens shared libraries with dlopen and fills tables of function pointers from static symbol
 * lists. A getter goes through Bound to BindOnFirstUse, which takes the lock and runs Bind: open,
 * drop an incomplete GTK family, bind the slots, then check the family again. State holds the
 * handles, Groups the slots, and Lazy the lock with its flags. A library that fails ends with a
 * null handle and zeroed slots. Getters bind nothing until one of the two start functions has
 * armed them.
 */
#include "platform/x11/runtime_libs.h"

#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <mutex>

#include "core/host/console.h"
#include "platform/x11/lib_slots_alsa.h"
#include "platform/x11/lib_slots_gtk.h"
#include "platform/x11/lib_slots_x11.h"

namespace {

// A table ends with an entry whose name is null; BindGroup stops there, as no count is kept.
struct vcLibSymbol {
    const char* name;
    size_t offset;  // of the slot in its group
    int checked;    // a missing one is warned about and makes the group unusable
};

// VC_GROUP is looked up where a list is expanded, not here, so this one macro serves every table
// as long as VC_GROUP is redefined before each.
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
#define VC_GROUP vcXInputFuncs
const vcLibSymbol kXInputSymbols[] = {VC_XINPUT_FUNCS(VC_SYMBOL){nullptr, 0, 0}};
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

// The rows of kLibraries find their group by offsetof, so the order of members does not matter.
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
    vcXInputFuncs xinput;
};

// The braces zero every slot, so a group that is not bound yet holds null pointers.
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
    {"libXi.so.6", nullptr, kXInputSymbols, offsetof(vcSlotGroups, xinput), sizeof(vcXInputFuncs)},
};

// BindOpened walks this array whatever list it is given, so a library left out here would be
// opened but its slots never filled.
const vcRuntimeLibrary kBindOrder[] = {VCLIB_GTK,      VCLIB_GLIB, VCLIB_GOBJECT, VCLIB_PANGO,  VCLIB_ALSA,
                                       VCLIB_XFIXES,   VCLIB_XCURSOR, VCLIB_XVIDMODE, VCLIB_XSS, VCLIB_XRANDR,
                                       VCLIB_NOTIFY, VCLIB_XINPUT};
const vcRuntimeLibrary kGtkFamily[] = {VCLIB_GTK, VCLIB_GLIB, VCLIB_GOBJECT};

bool InGtkFamily(int library) {
    for (vcRuntimeLibrary l : kGtkFamily)
        if (l == library) return true;
    return false;
}

// Binding on first use: a library is tried once (under the lock, from any
// thread) and then read without it.
struct vcLazyBinding {
    std::mutex lock;
    // While this is false, the getters hand out the groups as they are and open nothing.
    std::atomic<bool> armed{false};
    std::atomic<bool> tried[VCLIB_COUNT] = {};
};

vcLazyBinding& Lazy() {
    static vcLazyBinding lazy;
    return lazy;
}

unsigned char* GroupBytes(vcRuntimeLibrary library) {
    return reinterpret_cast<unsigned char*>(&Groups()) + kLibraries[library].groupOffset;
}

// The handle a test-installed group stands behind: never passed to dlclose.
void* InstalledMarker() {
    static char marker;
    return &marker;
}

// Zeroing the whole group matters because some slots may be filled before a later symbol turns out
// to be missing. The tried flag is left alone, so a library dropped during Bind still ends up
// counted as tried.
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
        // Copies the pointer's bytes, which avoids a cast from an object pointer to a function
        // pointer; a slot must therefore be as large as a void*. A missing function stores null.
        std::memcpy(GroupBytes(library) + sym->offset, &address, sizeof address);
        if (address) continue;
        // Groups without a tag are all or nothing, silently.
        if (!row.warningTag) complete = false;
        // In a group with a tag, a missing unchecked function only leaves its slot null and the
        // group stays bound; a missing checked one makes the caller drop the group.
        if (sym->checked && row.warningTag) {
            PrintConsoleErrorF("WARNING: Library function %s not found in %s!\n", sym->name, row.warningTag);
            *reported = true;
            complete = false;
        }
    }
    return complete;
}

// One null handle among the three drops them all, groups from InstallSlotGroup included. With GTK
// and GObject open but GLib missing, all three handles end null and gtkAvailable is 0.
void KeepGtkFamilyTogether() {
    vcRuntimeLibsState& s = State();
    bool all = true;
    for (vcRuntimeLibrary l : kGtkFamily) all = all && s.handles[l];
    if (!all)
        for (vcRuntimeLibrary l : kGtkFamily) Forget(l);
    s.gtkAvailable = all ? 1 : 0;
}

void Open(vcRuntimeLibrary library) {
    vcRuntimeLibsState& s = State();
    if (s.installed[library]) return;
    // The replacement name is read at this moment, so it has to be set before the library is first
    // opened.
    const char* file = s.fileNames[library] ? s.fileNames[library] : kLibraries[library].file;
    // Never unmapped again: GLib keeps threads and Xlib keeps the
    // extensions' close hooks in its Displays, which would then run code
    // that is gone.
    s.handles[library] = dlopen(file, RTLD_LAZY | RTLD_NODELETE);
}

// Binds the opened libraries of the list (in binding order); warns about
// missing functions, true when it did.
bool BindOpened(const vcRuntimeLibrary* list, size_t count) {
    vcRuntimeLibsState& s = State();
    bool reported = false;
    for (vcRuntimeLibrary l : kBindOrder) {
        bool listed = false;
        for (size_t i = 0; i < count; ++i) listed = listed || list[i] == l;
        // An installed group already has its slots, and its marker is not a handle that dlsym
        // could search.
        if (!listed || !s.handles[l] || s.installed[l]) continue;
        // Dropping the incomplete group makes a null handle the one sign of a missing library,
        // whether the file or a function was lacking.
        if (!BindGroup(l, &reported)) Forget(l);
    }
    return reported;
}

// Opens and binds the listed libraries (GTK, GLib and GObject kept only
// together) and counts them as tried. Under the lock.
void Bind(const vcRuntimeLibrary* list, size_t count) {
    bool gtk = false;
    for (size_t i = 0; i < count; ++i) {
        Open(list[i]);
        gtk = gtk || InGtkFamily(list[i]);
    }
    // Runs before binding so that a family with an absent member is dropped without warnings about
    // its functions.
    if (gtk) KeepGtkFamilyTogether();
    const bool reported = BindOpened(list, count);
    // Binding may have dropped a member for a missing function, so the other two must now go as
    // well.
    if (gtk) KeepGtkFamilyTogether();
    State().xrandrAvailable = State().handles[VCLIB_XRANDR] ? 1 : 0;
    if (reported) PrintConsoleErrorF("WARNING: Could not import all symbols -- Vellacort might crash!\n");
    // Stored last, with release: a thread that reads true with acquire also sees the filled slots
    // without taking the lock. Failures are marked too, so a missing library is not searched for
    // on each call.
    for (size_t i = 0; i < count; ++i) Lazy().tried[list[i]].store(true, std::memory_order_release);
}

// The first test keeps later calls free of the lock, since getters may run often.
void BindOnFirstUse(vcRuntimeLibrary library) {
    vcLazyBinding& lazy = Lazy();
    if (lazy.tried[library].load(std::memory_order_acquire) || !lazy.armed.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> hold(lazy.lock);
    // Another thread may have bound the library while this one waited for the lock.
    if (lazy.tried[library].load(std::memory_order_relaxed)) return;
    // Asking for one member tries all three: GetGLibFuncs also opens GTK and GObject and marks
    // them as tried.
    if (InGtkFamily(library)) Bind(kGtkFamily, std::size(kGtkFamily));
    else Bind(&library, 1);
}

// The result is never null, even for a missing library, whose slots are null instead. Binding
// fills the group in place, so a pointer obtained earlier sees the new slots.
template <typename Group>
Group* Bound(vcRuntimeLibrary library, Group& group) {
    BindOnFirstUse(library);
    return &group;
}

}  // namespace

vcRuntimeLibsState* GetRuntimeLibsState() { return &State(); }

vcAlsaFuncs* GetAlsaFuncs() { return Bound(VCLIB_ALSA, Groups().alsa); }
vcXFixesFuncs* GetXFixesFuncs() { return Bound(VCLIB_XFIXES, Groups().xfixes); }
vcXcursorFuncs* GetXcursorFuncs() { return Bound(VCLIB_XCURSOR, Groups().xcursor); }
vcXVidModeFuncs* GetXVidModeFuncs() { return Bound(VCLIB_XVIDMODE, Groups().xvidmode); }
vcXssFuncs* GetXssFuncs() { return Bound(VCLIB_XSS, Groups().xss); }
vcXRandRFuncs* GetXRandRFuncs() { return Bound(VCLIB_XRANDR, Groups().xrandr); }
vcXInputFuncs* GetXInputFuncs() { return Bound(VCLIB_XINPUT, Groups().xinput); }
vcGtkFuncs* GetGtkFuncs() { return Bound(VCLIB_GTK, Groups().gtk); }
vcGLibFuncs* GetGLibFuncs() { return Bound(VCLIB_GLIB, Groups().glib); }
vcGObjectFuncs* GetGObjectFuncs() { return Bound(VCLIB_GOBJECT, Groups().gobject); }
vcPangoFuncs* GetPangoFuncs() { return Bound(VCLIB_PANGO, Groups().pango); }
vcNotifyFuncs* GetNotifyFuncs() { return Bound(VCLIB_NOTIFY, Groups().notify); }

// Also true for an installed group, because its marker is a non-null handle.
int IsRuntimeLibraryBound(vcRuntimeLibrary library) {
    BindOnFirstUse(library);
    return State().handles[library] != nullptr;
}

// Asking for GTK is enough, as binding it settles the whole family.
int IsGtkAvailable() {
    BindOnFirstUse(VCLIB_GTK);
    return State().gtkAvailable != 0;
}

int IsXRandRAvailable() {
    BindOnFirstUse(VCLIB_XRANDR);
    return State().xrandrAvailable != 0;
}

// Opens nothing itself. Clearing the tried flags gives libraries that failed before another
// attempt at their next use.
void BindRuntimeLibrariesOnUse() {
    vcLazyBinding& lazy = Lazy();
    std::lock_guard<std::mutex> hold(lazy.lock);
    for (std::atomic<bool>& tried : lazy.tried) tried.store(false);
    lazy.armed.store(true, std::memory_order_release);
}

// Bind does not look at the tried flags, so this tries every library again, even those that failed
// earlier.
void LoadRuntimeLibraries() {
    vcLazyBinding& lazy = Lazy();
    std::lock_guard<std::mutex> hold(lazy.lock);
    Bind(kBindOrder, std::size(kBindOrder));
    lazy.armed.store(true, std::memory_order_release);
}

// With armed cleared, a getter called afterwards returns a zeroed group instead of reopening its
// library. Group pointers held by callers still point to the groups, but their slots are now null.
void UnloadRuntimeLibraries() {
    vcLazyBinding& lazy = Lazy();
    std::lock_guard<std::mutex> hold(lazy.lock);
    lazy.armed.store(false);
    vcRuntimeLibsState& s = State();
    for (int l = 0; l < VCLIB_COUNT; ++l) {
        Forget(static_cast<vcRuntimeLibrary>(l));
        lazy.tried[l].store(false);
    }
    s.gtkAvailable = 0;
    s.xrandrAvailable = 0;
}

// A wrong size changes nothing and is not reported. The tried flag stays as it was, so a first use
// may still run Bind, where Open and BindOpened pass over the installed library.
void InstallSlotGroup(vcRuntimeLibrary library, const void* group, size_t size) {
    if (size != kLibraries[library].groupSize) return;
    Forget(library);
    std::memcpy(GroupBytes(library), group, size);
    State().handles[library] = InstalledMarker();
    State().installed[library] = 1;
    // Only the XRandR flag is set here; gtkAvailable is worked out when the family goes through
    // Bind.
    if (library == VCLIB_XRANDR) State().xrandrAvailable = 1;
}
