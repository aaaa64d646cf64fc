// The functions of each optional library, in binding order, as X-macro
// lists: X(name, checked). A missing checked function is reported and makes
// its group unusable; an unchecked one only leaves its slot empty. Plain
// lists without headers, so stub libraries for tests can be built from them.
#pragma once

#define VC_ALSA_FUNCS(X)                         \
    X(snd_pcm_open, 1)                           \
    X(snd_pcm_close, 1)                          \
    X(snd_pcm_prepare, 1)                        \
    X(snd_pcm_writei, 1)                         \
    X(snd_pcm_status, 1)                         \
    X(snd_pcm_drop, 1)                           \
    X(snd_pcm_hw_params, 1)                      \
    X(snd_pcm_hw_params_any, 1)                  \
    X(snd_pcm_hw_params_malloc, 1)               \
    X(snd_pcm_hw_params_free, 1)                 \
    X(snd_pcm_hw_params_set_access, 1)           \
    X(snd_pcm_hw_params_set_format, 1)           \
    X(snd_pcm_hw_params_set_rate_near, 1)        \
    X(snd_pcm_hw_params_set_channels, 1)         \
    X(snd_pcm_status_get_trigger_tstamp, 1)      \
    X(snd_pcm_status_get_tstamp, 1)              \
    X(snd_pcm_status_sizeof, 1)                  \
    X(snd_pcm_status_get_state, 1)               \
    X(snd_pcm_status_malloc, 1)                  \
    X(snd_pcm_status_free, 1)                    \
    X(snd_pcm_recover, 1)                        \
    X(snd_pcm_hw_params_get_buffer_size, 1)      \
    X(snd_pcm_hw_params_set_buffer_time_near, 1) \
    X(snd_pcm_state, 1)                          \
    X(snd_pcm_avail, 0)                          \
    X(snd_pcm_resume, 1)                         \
    X(snd_pcm_poll_descriptors_count, 0)         \
    X(snd_pcm_poll_descriptors, 0)               \
    X(snd_pcm_poll_descriptors_revents, 0)       \
    X(snd_pcm_sw_params_malloc, 0)               \
    X(snd_pcm_sw_params_free, 0)                 \
    X(snd_pcm_sw_params_current, 0)              \
    X(snd_pcm_sw_params_set_avail_min, 0)        \
    X(snd_pcm_sw_params, 0)                      \
    X(snd_lib_error_set_handler, 0)

// All seven are checked, so a library lacking just one of them loses the whole group, selection
// events as well as window shapes. XFixes expects a client to negotiate with XFixesQueryVersion
// before its other requests. Regions live in the X server, so one made with XFixesCreateRegion
// stays there until XFixesDestroyRegion or the end of the connection.
#define VC_XFIXES_FUNCS(X)              \
    X(XFixesQueryVersion, 1)            \
    X(XFixesQueryExtension, 1)          \
    X(XFixesCreateRegion, 1)            \
    X(XFixesDestroyRegion, 1)           \
    X(XFixesUnionRegion, 1)             \
    X(XFixesSetWindowShapeRegion, 1)    \
    X(XFixesSelectSelectionInput, 1)

// The three cover one sequence: create an image, fill its pixels, load it as a cursor, destroy the
// image. The loaded cursor is a separate server resource that outlives the image and is released
// with XFreeCursor, which belongs to libX11 and so needs no slot here.
#define VC_XCURSOR_FUNCS(X)    \
    X(XcursorImageCreate, 1)   \
    X(XcursorImageDestroy, 1)  \
    X(XcursorImageLoadCursor, 1)

// Switching a mode takes an entry from the list that XF86VidModeGetAllModeLines returns, so that
// list must stay allocated until the switch is done; it is released with XFree from libX11. The
// viewport call is separate because a mode smaller than the screen shows only a part of it, and
// XF86VidModeSetViewPort chooses which part.
#define VC_XVIDMODE_FUNCS(X)           \
    X(XF86VidModeQueryExtension, 1)    \
    X(XF86VidModeGetAllModeLines, 1)   \
    X(XF86VidModeSwitchToMode, 1)      \
    X(XF86VidModeSetViewPort, 1)

// XScreenSaverSuspend is a later addition to the extension, so a server may lack it even when the
// library has the function; the version query tells the two cases apart. The server counts
// suspensions per client: after two calls with True, two calls with False are needed before the
// screen saver can start again.
#define VC_XSS_FUNCS(X)                \
    X(XScreenSaverQueryExtension, 1)   \
    X(XScreenSaverQueryVersion, 1)     \
    X(XScreenSaverSuspend, 1)

// XRandR has no warning tag: a missing function only turns it off.
#define VC_XRANDR_FUNCS(X)               \
    X(XRRGetScreenResourcesCurrent, 0)   \
    X(XRRGetOutputInfo, 0)               \
    X(XRRGetCrtcInfo, 0)                 \
    X(XRRFreeScreenResources, 0)         \
    X(XRRFreeOutputInfo, 0)              \
    X(XRRFreeCrtcInfo, 0)                \
    X(XRRGetScreenResources, 0)          \
    X(XRRSetCrtcConfig, 0)               \
    X(XRRQueryExtension, 0)              \
    X(XRRQueryVersion, 0)

// XInput 2 has no warning tag either: without it the pointer watcher polls.
#define VC_XINPUT_FUNCS(X) \
    X(XIQueryVersion, 0)   \
    X(XISelectEvents, 0)

// The gdk_ names share this group with the gtk_ names, so a missing one of either kind that is
// checked disables both. Three accessors are unchecked, the dialog's action area and content area
// and the color dialog's selection widget; their slots may be null in a usable group and need a
// test before the call. The fourteen type functions forwarded in gtk_forwarders.cpp are called
// there without such a test, so they must stay listed and checked. List order is not call order:
// gtk_disable_setlocale stands last but has an effect only before gtk_init_check.
#define VC_GTK_FUNCS(X)                                   \
    X(gtk_init_check, 1)                                  \
    X(gtk_dialog_new, 1)                                  \
    X(gtk_dialog_add_button, 1)                           \
    X(gtk_dialog_set_default_response, 1)                 \
    X(gtk_dialog_run, 1)                                  \
    X(gtk_dialog_response, 1)                             \
    X(gtk_dialog_get_action_area, 0)                      \
    X(gtk_dialog_get_content_area, 0)                     \
    X(gtk_window_set_title, 1)                            \
    X(gtk_window_set_modal, 1)                            \
    X(gtk_window_set_resizable, 1)                        \
    X(gtk_label_new, 1)                                   \
    X(gtk_label_set_text, 1)                              \
    X(gtk_label_set_line_wrap, 1)                         \
    X(gtk_misc_set_alignment, 1)                          \
    X(gtk_hbox_new, 1)                                    \
    X(gtk_vbox_new, 1)                                    \
    X(gtk_box_pack_start, 1)                              \
    X(gtk_box_set_spacing, 1)                             \
    X(gtk_container_set_border_width, 1)                  \
    X(gtk_widget_destroy, 1)                              \
    X(gtk_widget_show_all, 1)                             \
    X(gtk_file_filter_new, 1)                             \
    X(gtk_file_filter_set_name, 1)                        \
    X(gtk_file_filter_add_pattern, 1)                     \
    X(gtk_file_chooser_dialog_new, 1)                     \
    X(gtk_file_chooser_set_select_multiple, 1)            \
    X(gtk_file_chooser_set_do_overwrite_confirmation, 1)  \
    X(gtk_file_chooser_add_filter, 1)                     \
    X(gtk_file_chooser_set_filter, 1)                     \
    X(gtk_file_chooser_get_filename, 1)                   \
    X(gtk_file_chooser_set_filename, 1)                   \
    X(gtk_file_chooser_get_filenames, 1)                  \
    X(gtk_file_chooser_set_current_folder, 1)             \
    X(gtk_editable_insert_text, 1)                        \
    X(gtk_entry_new, 1)                                   \
    X(gtk_entry_set_visibility, 1)                        \
    X(gtk_entry_set_max_length, 1)                        \
    X(gtk_entry_set_text, 1)                              \
    X(gtk_entry_get_text, 1)                              \
    X(gtk_entry_set_activates_default, 1)                 \
    X(gtk_image_new_from_stock, 1)                        \
    X(gtk_dialog_get_type, 1)                             \
    X(gtk_window_get_type, 1)                             \
    X(gtk_label_get_type, 1)                              \
    X(gtk_misc_get_type, 1)                               \
    X(gtk_entry_get_type, 1)                              \
    X(gtk_file_chooser_get_type, 1)                       \
    X(gtk_box_get_type, 1)                                \
    X(gtk_container_get_type, 1)                          \
    X(gtk_editable_get_type, 1)                           \
    X(gdk_drawable_get_type, 1)                           \
    X(gdk_window_object_get_type, 1)                      \
    X(gtk_widget_get_type, 1)                             \
    X(gdk_x11_drawable_get_xid, 1)                        \
    X(gtk_widget_realize, 1)                              \
    X(gtk_window_present, 1)                              \
    X(gtk_color_selection_dialog_get_type, 1)             \
    X(gtk_color_selection_dialog_new, 1)                  \
    X(gtk_color_selection_dialog_get_color_selection, 0)  \
    X(gtk_color_selection_get_type, 1)                    \
    X(gtk_color_selection_set_current_color, 1)           \
    X(gtk_color_selection_get_current_color, 1)           \
    X(gtk_scrolled_window_get_type, 1)                    \
    X(gtk_scrolled_window_new, 1)                         \
    X(gtk_scrolled_window_set_policy, 1)                  \
    X(gtk_tree_view_get_type, 1)                          \
    X(gtk_tree_view_column_new_with_attributes, 1)        \
    X(gtk_tree_view_new, 1)                               \
    X(gtk_cell_renderer_text_new, 1)                      \
    X(gtk_tree_view_append_column, 1)                     \
    X(gtk_list_store_newv, 1)                             \
    X(gtk_tree_view_set_model, 1)                         \
    X(gtk_tree_view_get_model, 1)                         \
    X(gtk_tree_model_get_type, 1)                         \
    X(gtk_widget_set_size_request, 1)                     \
    X(gtk_widget_show, 1)                                 \
    X(gtk_container_add, 1)                               \
    X(gtk_list_store_insert, 1)                           \
    X(gtk_list_store_set, 1)                              \
    X(gtk_tree_view_get_selection, 1)                     \
    X(gtk_tree_path_new_from_indices, 1)                  \
    X(gtk_tree_selection_select_path, 1)                  \
    X(gtk_tree_path_free, 1)                              \
    X(gtk_tree_view_scroll_to_cell, 1)                    \
    X(gtk_tree_selection_get_selected, 1)                 \
    X(gtk_tree_model_get_path, 1)                         \
    X(gtk_tree_path_get_indices, 1)                       \
    X(gtk_list_store_get_type, 1)                         \
    X(gtk_tree_view_set_headers_visible, 1)               \
    X(gtk_tree_selection_unselect_all, 1)                 \
    X(gtk_font_selection_dialog_new, 1)                   \
    X(gtk_font_selection_dialog_get_font_name, 1)         \
    X(gtk_font_selection_dialog_set_font_name, 1)         \
    X(gtk_font_selection_dialog_get_type, 1)              \
    X(gtk_disable_setlocale, 1)

// GTK results are released through this group, one reason GTK is unusable without it. A name from
// gtk_file_chooser_get_filename goes to g_free; for gtk_file_chooser_get_filenames, g_slist_free
// releases only the list nodes, so each string needs its own g_free first. g_convert and
// g_markup_escape_text also return new strings for g_free. The id that g_timeout_add returns is
// what g_source_remove takes.
#define VC_GLIB_FUNCS(X)          \
    X(g_malloc, 1)                \
    X(g_free, 1)                  \
    X(g_slist_free, 1)            \
    X(g_convert, 1)               \
    X(g_main_loop_new, 1)         \
    X(g_main_context_iteration, 1) \
    X(g_timeout_add, 1)           \
    X(g_source_remove, 1)         \
    X(g_markup_escape_text, 1)    \
    X(g_utf8_collate, 1)

// The usual g_signal_connect and g_signal_handlers_block_by_func are macros, so the list names the
// functions beneath them, whose types decltype can take. Blocking is counted: a handler blocked
// twice runs again only after two unblocks. g_type_check_instance_cast must stay checked, because
// its forwarder in gtk_forwarders.cpp calls the slot without testing it.
#define VC_GOBJECT_FUNCS(X)                  \
    X(g_type_check_instance_cast, 1)         \
    X(g_object_unref, 1)                     \
    X(g_signal_handlers_block_matched, 1)    \
    X(g_signal_handlers_unblock_matched, 1)  \
    X(g_signal_stop_emission_by_name, 1)     \
    X(g_signal_connect_data, 1)

// gtkAvailable does not cover this group, so Pango needs its own check even when GTK is in use.
// The family string belongs to the font description: copy it before pango_font_description_free,
// or it dangles.
#define VC_PANGO_FUNCS(X)                        \
    X(pango_font_description_from_string, 1)     \
    X(pango_font_description_get_family, 1)      \
    X(pango_font_description_free, 1)           \
    X(pango_font_description_get_style, 1)       \
    X(pango_font_description_get_weight, 1)

// Like Pango, this group is outside gtkAvailable. notify_init has to succeed before a notification
// is shown, and timeout and urgency are set before notify_notification_show so that they apply to
// it. The slot types come from the header used for the build, and a lookup by name cannot notice a
// library whose function takes other parameters.
#define VC_NOTIFY_FUNCS(X)                    \
    X(notify_init, 1)                         \
    X(notify_uninit, 1)                       \
    X(notify_notification_new, 1)             \
    X(notify_notification_show, 1)            \
    X(notify_notification_set_timeout, 1)     \
    X(notify_notification_set_urgency, 1)
