// Slot groups of GTK 2, GLib, GObject, Pango and libnotify (bound at run
// time). GTK is used only when GTK, GLib and GObject are all bound
// (gtkAvailable).
#pragma once

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libnotify/notify.h>
#include <pango/pango.h>

#include "platform/x11/lib_funcs.h"
#include "platform/x11/lib_slot.h"

struct vcGtkFuncs {
    VC_GTK_FUNCS(VC_LIB_SLOT)
};
struct vcGLibFuncs {
    VC_GLIB_FUNCS(VC_LIB_SLOT)
};
struct vcGObjectFuncs {
    VC_GOBJECT_FUNCS(VC_LIB_SLOT)
};
struct vcPangoFuncs {
    VC_PANGO_FUNCS(VC_LIB_SLOT)
};
struct vcNotifyFuncs {
    VC_NOTIFY_FUNCS(VC_LIB_SLOT)
};

vcGtkFuncs* GetGtkFuncs();
vcGLibFuncs* GetGLibFuncs();
vcGObjectFuncs* GetGObjectFuncs();
vcPangoFuncs* GetPangoFuncs();
vcNotifyFuncs* GetNotifyFuncs();
