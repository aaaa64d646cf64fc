// The optional libraries: each opened by its versioned file name the first
// time something asks for it (so a run maps only what it uses), each
// function bound into a slot of its library's group (see lib_slots_*.h);
// GTK, GLib and GObject go together. A missing library is no error; its
// features fall back or give their own codes. A library that lacks a
// checked function warns on the console and then counts as missing, so
// nothing calls an empty slot. Any thread may ask.
#pragma once

#include <cstddef>
#include <cstdint>

// In the order the libraries are opened.
enum vcRuntimeLibrary : int {
    VCLIB_ALSA = 0,
    VCLIB_XFIXES,
    VCLIB_XCURSOR,
    VCLIB_XVIDMODE,
    VCLIB_PANGO,
    VCLIB_XRANDR,
    VCLIB_XSS,
    VCLIB_NOTIFY,
    VCLIB_GTK,
    VCLIB_GLIB,
    VCLIB_GOBJECT,
    VCLIB_XINPUT,  // XInput 2: the pointer watcher follows raw motion with it
    VCLIB_COUNT,
};

struct vcRuntimeLibsState {
    void* handles[VCLIB_COUNT] = {};
    // File names to open instead of the libraries' own (stub libraries in
    // tests); null keeps the library's name.
    const char* fileNames[VCLIB_COUNT] = {};
    // Groups filled by InstallSlotGroup rather than by dlopen.
    uint8_t installed[VCLIB_COUNT] = {};
    uint32_t gtkAvailable = 0;     // GTK, GLib and GObject all bound
    uint32_t xrandrAvailable = 0;  // libXrandr with all of its functions
};
vcRuntimeLibsState* GetRuntimeLibsState();

// From here on each library is bound on first use (X11 start-up).
void BindRuntimeLibrariesOnUse();
// Binds every library now.
void LoadRuntimeLibraries();
// Drops the handles (XRandR and XF86VidMode stay loaded) and empties the
// slots; nothing is bound again until one of the two above.
void UnloadRuntimeLibraries();

// Each binds its library when it was not tried yet.
int IsRuntimeLibraryBound(vcRuntimeLibrary library);
int IsGtkAvailable();     // GTK, GLib and GObject all bound
int IsXRandRAvailable();  // libXrandr with all of its functions
// Fills a group with functions of the caller (fakes of services the machine
// lacks) and counts the library as bound. `size` must be the group's size.
void InstallSlotGroup(vcRuntimeLibrary library, const void* group, size_t size);
