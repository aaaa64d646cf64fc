// GTK's type-checking casts (GTK_DIALOG(w) and the like) call these type
// functions by name. The player does not link GTK, so each one is defined
// here and passes on to the slot bound at run time.
#include "platform/x11/lib_slots_gtk.h"

#define VC_FORWARD_TYPE(group, name) \
    GType name(void) { return group()->name(); }

VC_FORWARD_TYPE(GetGtkFuncs, gtk_dialog_get_type)
VC_FORWARD_TYPE(GetGtkFuncs, gtk_window_get_type)
VC_FORWARD_TYPE(GetGtkFuncs, gtk_label_get_type)
VC_FORWARD_TYPE(GetGtkFuncs, gtk_misc_get_type)
VC_FORWARD_TYPE(GetGtkFuncs, gtk_entry_get_type)
VC_FORWARD_TYPE(GetGtkFuncs, gtk_file_chooser_get_type)
VC_FORWARD_TYPE(GetGtkFuncs, gtk_box_get_type)
VC_FORWARD_TYPE(GetGtkFuncs, gtk_container_get_type)
VC_FORWARD_TYPE(GetGtkFuncs, gtk_color_selection_dialog_get_type)
VC_FORWARD_TYPE(GetGtkFuncs, gtk_color_selection_get_type)
VC_FORWARD_TYPE(GetGtkFuncs, gtk_scrolled_window_get_type)
VC_FORWARD_TYPE(GetGtkFuncs, gtk_tree_view_get_type)
VC_FORWARD_TYPE(GetGtkFuncs, gtk_tree_model_get_type)
VC_FORWARD_TYPE(GetGtkFuncs, gtk_font_selection_dialog_get_type)

GTypeInstance* g_type_check_instance_cast(GTypeInstance* instance, GType type) {
    return GetGObjectFuncs()->g_type_check_instance_cast(instance, type);
}
