// What the GTK dialogs share: text conversion, the transient hint, the
// dialog's areas, and the dispatch by request kind.
#include <gdk/gdkx.h>

#include <cstring>

#include "core/text/encoding.h"
#include "platform/requesters/dialog_thread.h"
#include "platform/requesters/gtk_dialogs.h"
#include "platform/x11/lib_slots_gtk.h"

namespace {

// The block comes from g_malloc because its owner releases it with g_free, as vcGtkText does. The
// size counts the terminating zero, so an empty text gives a one-byte block and not null.
gchar* CopyForGtk(const char* text) {
    const size_t size = std::strlen(text) + 1;
    gchar* copy = static_cast<gchar*>(GetGLibFuncs()->g_malloc(size));
    if (copy) std::memcpy(copy, text, size);
    return copy;
}

// In UTF-8 mode both sides share an encoding, but the text is still copied, so the caller owns a
// block to free in either mode. Otherwise g_convert reads up to the terminator (-1) and returns
// null when the text cannot be represented, for example a Greek letter on its way to ISO-8859-1.
gchar* Convert(const char* text, const char* to, const char* from) {
    if (GetUtf8Mode()) return CopyForGtk(text);
    return GetGLibFuncs()->g_convert(text, -1, to, from, nullptr, nullptr, nullptr);
}

}  // namespace

gchar* ToUtf8ForGtk(const char* text) { return Convert(text, "UTF-8", "ISO-8859-1"); }

gchar* FromUtf8ForGtk(const char* text) { return Convert(text, "ISO-8859-1", "UTF-8"); }

vcGtkText::~vcGtkText() {
    if (converted_) GetGLibFuncs()->g_free(converted_);
}

gboolean SetDialogTransient(GtkWidget*, GdkEvent* event, gpointer) {
    const vcDialogThreadState* s = GetDialogThreadState();
    const XID window =
        GetGtkFuncs()->gdk_x11_drawable_get_xid(reinterpret_cast<GdkDrawable*>(event->any.window));
    if (window && s->dialogParentWindow && s->dialogParentDisplay) {
        // The displays' connection: Xlib's own locking keeps this apart
        // from the main thread's event pumping.
        XSetTransientForHint(s->dialogParentDisplay, window, s->dialogParentWindow);
        // The hint would otherwise wait in Xlib's output buffer until something else flushed this
        // connection.
        XFlush(s->dialogParentDisplay);
    }
    return FALSE;
}

// Must come before RunDialog: gtk_dialog_run shows the window, and the map event follows from
// that.
void ConnectTransientHint(GtkWidget* dialog) {
    if (!GetDialogThreadState()->dialogParentWindow) return;
    GetGObjectFuncs()->g_signal_connect_data(dialog, "map-event", G_CALLBACK(SetDialogTransient), nullptr,
                                              nullptr, GConnectFlags(0));
}

namespace {

// While a dialog runs, GTK's loop asks at every poll whether the waiting
// main thread wants it closed.
constexpr guint CANCEL_POLL_MS = 20;

// TRUE keeps the timer alive, so the response is sent again at each poll until RunDialog removes
// the source.
gboolean CloseWhenCancelled(gpointer dialog) {
    if (GetDialogThreadState()->cancelDialog.load())
        GetGtkFuncs()->gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
    return TRUE;
}

}  // namespace

gint RunDialog(GtkWidget* dialog) {
    const guint poll = GetGLibFuncs()->g_timeout_add(CANCEL_POLL_MS, CloseWhenCancelled, dialog);
    const gint response = GetGtkFuncs()->gtk_dialog_run(GTK_DIALOG(dialog));
    // The timer holds the bare dialog pointer, so it has to go before the caller destroys the
    // dialog.
    GetGLibFuncs()->g_source_remove(poll);
    return response;
}

GtkWidget* GetDialogContentArea(GtkWidget* dialog) {
    // Without the accessor in the loaded GTK the slot is null, and the structure's own field is
    // read.
    if (auto area = GetGtkFuncs()->gtk_dialog_get_content_area) return area(GTK_DIALOG(dialog));
    return GTK_DIALOG(dialog)->vbox;
}

GtkWidget* GetDialogActionArea(GtkWidget* dialog) {
    if (auto area = GetGtkFuncs()->gtk_dialog_get_action_area) return area(GTK_DIALOG(dialog));
    return GTK_DIALOG(dialog)->action_area;
}

void RunDialogRequest(vcDialogRequest* request, uint32_t kind) {
    switch (kind) {
    case DIALOG_SYSTEM: request->answer = RunSystemDialog(request); break;
    case DIALOG_FILE: request->answer = RunFileChooser(request); break;
    case DIALOG_PATH: request->answer = RunPathChooser(request); break;
    case DIALOG_STRING: request->answer = RunStringDialog(request); break;
    case DIALOG_LIST: request->answer = RunListDialog(request); break;
    case DIALOG_FONT: request->answer = RunFontDialog(request); break;
    case DIALOG_COLOR: request->answer = RunColorDialog(request); break;
    default: request->answer = -1; break;
    }
}
