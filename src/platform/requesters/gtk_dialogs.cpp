// The dialogs of the common layout: the system message, the text entry and
// the list. Dialog thread only.
#include <cstring>
#include <vector>

#include "platform/memory.h"
#include "platform/requesters/dialog_thread.h"
#include "platform/requesters/gtk_dialogs.h"
#include "platform/requesters/requesters.h"
#include "platform/x11/lib_slots_gtk.h"

namespace {

// Positive, so it cannot collide with GTK's own negative responses, and DialogAnswerFromResponse
// hands it on unchanged as the answer 1.
constexpr gint RESPONSE_OK_BUTTON = 1;  // the OK button of the entry and list dialogs
constexpr size_t BUTTON_TEXT_SIZE = 1024;

// A dialog with its label, the boxes it sits in and, first in the
// horizontal box, an image.
struct vcDialogLayout {
    GtkWidget* dialog;
    GtkWidget* hbox;
    GtkWidget* vbox;
};

// The answer doubles as the GTK response id of the button, so no table is needed to translate the
// result back.
struct vcStockButton {
    const char* stock;
    gint answer;
};

// The standard button sets; the last button of each answers 0.
const vcStockButton kButtonSets[4][3] = {
    {{"gtk-ok", 1}, {"gtk-cancel", 0}, {nullptr, 0}},
    {{"gtk-yes", 1}, {"gtk-no", 0}, {nullptr, 0}},
    {{"gtk-yes", 1}, {"gtk-no", 2}, {"gtk-cancel", 0}},
    {{"gtk-ok", 0}, {nullptr, 0}, {nullptr, 0}},
};

// Null for an unknown icon value makes RunSystemDialog build its layout without an image.
const char* StockIcon(uint32_t icon) {
    switch (icon) {
    case REQICON_INFORMATION: return "gtk-dialog-info";
    case REQICON_ERROR: return "gtk-dialog-error";
    case REQICON_WARNING: return "gtk-dialog-warning";
    case REQICON_QUESTION: return "gtk-dialog-question";
    default: return nullptr;
    }
}

// Custom buttons: part i of the text answers i, the last part 0; an empty
// part makes no button but is counted.
void AddCustomButtons(GtkWidget* dialog, const char* text) {
    // The text is split in place, so it needs a writable copy. At most 1023 bytes are taken, and
    // the zero fill keeps the copy terminated when the text is cut.
    char parts[BUTTON_TEXT_SIZE] = {};
    std::strncpy(parts, text, sizeof parts - 1);
    std::vector<char*> list;
    // Each bar becomes a terminator, so the list holds pointers into parts and is valid only as
    // long as that buffer. "Yes||No" gives "Yes", "" and "No": the buttons answer 1 and 0, and 2
    // is never used. A text without a bar is its own last part and answers 0.
    for (char* p = parts;;) {
        list.push_back(p);
        char* bar = std::strchr(p, '|');
        if (!bar) break;
        *bar = 0;
        p = bar + 1;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        if (!*list[i]) continue;
        const gint answer = i + 1 == list.size() ? 0 : gint(i + 1);
        vcGtkText label = ForGtk(list[i]);
        GetGtkFuncs()->gtk_dialog_add_button(GTK_DIALOG(dialog), label.text(), answer);
    }
}

void AddButtons(GtkWidget* dialog, const vcDialogRequest* r) {
    // Set 4 takes its labels from the request; without them the dialog gets no buttons and can
    // still be closed through its window.
    if (r->buttonSet == 4) {
        if (r->buttons) AddCustomButtons(dialog, r->buttons);
        return;
    }
    // kButtonSets has rows 0 to 3 only, so a higher number must not reach the lookup.
    if (r->buttonSet > 3) return;
    for (const vcStockButton& b : kButtonSets[r->buttonSet])
        if (b.stock) GetGtkFuncs()->gtk_dialog_add_button(GTK_DIALOG(dialog), b.stock, b.answer);
}

// The dialog's buttons are added; title, label and boxes follow the common
// layout. The image, when given, goes first into the horizontal box.
vcDialogLayout BuildLayout(GtkWidget* dialog, const char* title, const char* body, GtkWidget* image) {
    // The nesting is content area, then hbox, then the image beside vbox, with the label at the
    // top of vbox. The entry and list dialogs later pack their widget into vbox, which puts it
    // below the label.
    vcGtkFuncs* gtk = GetGtkFuncs();
    // Both converted texts die with this function; that is enough because GTK copies the title and
    // the label text.
    vcGtkText titleText = ForGtk(title ? title : "");
    vcGtkText bodyText = ForGtk(body ? body : "");
    gtk->gtk_window_set_title(GTK_WINDOW(dialog), titleText.text());
    gtk->gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk->gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    GtkWidget* label = gtk->gtk_label_new(nullptr);
    gtk->gtk_label_set_text(GTK_LABEL(label), bodyText.text());
    gtk->gtk_label_set_line_wrap(GTK_LABEL(label), FALSE);
    gtk->gtk_misc_set_alignment(GTK_MISC(label), 0, 0);
    vcDialogLayout layout = {dialog, gtk->gtk_hbox_new(FALSE, 12), gtk->gtk_vbox_new(FALSE, 12)};
    if (image) gtk->gtk_box_pack_start(GTK_BOX(layout.hbox), image, FALSE, FALSE, 0);
    gtk->gtk_box_pack_start(GTK_BOX(layout.vbox), label, FALSE, FALSE, 0);
    gtk->gtk_box_pack_start(GTK_BOX(layout.hbox), layout.vbox, TRUE, TRUE, 0);
    GtkWidget* content = GetDialogContentArea(dialog);
    gtk->gtk_box_pack_start(GTK_BOX(content), layout.hbox, FALSE, FALSE, 0);
    gtk->gtk_container_set_border_width(GTK_CONTAINER(dialog), 5);
    gtk->gtk_container_set_border_width(GTK_CONTAINER(layout.hbox), 5);
    gtk->gtk_box_set_spacing(GTK_BOX(content), 14);
    GtkWidget* actions = GetDialogActionArea(dialog);
    gtk->gtk_container_set_border_width(GTK_CONTAINER(actions), 5);
    gtk->gtk_box_set_spacing(GTK_BOX(actions), 6);
    return layout;
}

// Shows what was packed and runs the dialog; the caller destroys it.
gint RunLayout(const vcDialogLayout& layout) {
    // Runs after the caller has packed its own widgets, since show_all reaches only what is inside
    // hbox by now. The dialog window itself is shown by gtk_dialog_run.
    GetGtkFuncs()->gtk_widget_show_all(layout.hbox);
    ConnectTransientHint(layout.dialog);
    return RunDialog(layout.dialog);
}

GtkWidget* NewOkCancelDialog() {
    GtkWidget* dialog = GetGtkFuncs()->gtk_dialog_new();
    if (!dialog) return nullptr;
    GetGtkFuncs()->gtk_dialog_add_button(GTK_DIALOG(dialog), "gtk-ok", RESPONSE_OK_BUTTON);
    GetGtkFuncs()->gtk_dialog_add_button(GTK_DIALOG(dialog), "gtk-cancel", 0);
    return dialog;
}

// A copy for the caller (AllocHostMem) of a text GTK handed out, in the
// program's encoding; null when memory is short.
char* CopyFromGtk(const char* text) {
    // If the conversion fails, the UTF-8 bytes are copied as they are, so the user's input is not
    // lost. Only the converted block is freed here; the text passed in stays with GTK.
    gchar* converted = FromUtf8ForGtk(text);
    const char* source = converted ? converted : text;
    char* copy = CopyHostText(source, std::strlen(source));
    if (converted) GetGLibFuncs()->g_free(converted);
    return copy;
}

bool IsNumberCharacter(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// "insert_text" of a numbers-only entry: inserts only digits, '-' and '.'
// itself and stops the emission that carried the typed text.
void OnInsertText(GtkEditable* editable, gchar* text, gint length, gint* position, gpointer data) {
    // GTK passes a negative length for a zero-terminated text; otherwise the text need not be
    // terminated and only length bytes may be read.
    const size_t n = length < 0 ? std::strlen(text) : size_t(length);
    std::vector<gchar> kept;
    // Testing single bytes is enough for UTF-8, as no byte of a multibyte character equals an
    // ASCII one. Pasting "1a2" inserts "12". Only the characters are checked, not whether they
    // form a number.
    for (size_t i = 0; i < n; ++i)
        if (IsNumberCharacter(text[i])) kept.push_back(text[i]);
    if (!kept.empty()) {
        const auto match = GSignalMatchType(G_SIGNAL_MATCH_FUNC | G_SIGNAL_MATCH_DATA);
        gpointer handler = reinterpret_cast<gpointer>(OnInsertText);
        // The insertion below emits "insert_text" again. With this handler still active it would
        // call itself without end, so it is blocked by function and data, and unblocked with the
        // same match.
        GetGObjectFuncs()->g_signal_handlers_block_matched(editable, match, 0, 0, nullptr, handler, data);
        // GTK moves position behind the inserted characters, so the emitter sees where the kept
        // text ends.
        GetGtkFuncs()->gtk_editable_insert_text(editable, kept.data(), gint(kept.size()), position);
        GetGObjectFuncs()->g_signal_handlers_unblock_matched(editable, match, 0, 0, nullptr, handler, data);
    }
    // Needed even when nothing was kept: the default handler would otherwise insert the unfiltered
    // text.
    GetGObjectFuncs()->g_signal_stop_emission_by_name(editable, "insert_text");
}

}  // namespace

int32_t RunSystemDialog(vcDialogRequest* r) {
    vcGtkFuncs* gtk = GetGtkFuncs();
    GtkWidget* dialog = gtk->gtk_dialog_new();
    if (!dialog) return -1;
    AddButtons(dialog, r);
    GtkWidget* image = nullptr;
    if (const char* stock = StockIcon(r->icon)) {
        image = gtk->gtk_image_new_from_stock(stock, GTK_ICON_SIZE_DIALOG);
        // Centred across its space and held at the top, level with the first line of a long
        // message.
        gtk->gtk_misc_set_alignment(GTK_MISC(image), 0.5, 0);
    }
    const vcDialogLayout layout = BuildLayout(dialog, r->title, r->body, image);
    const gint response = RunLayout(layout);
    gtk->gtk_widget_destroy(dialog);
    return DialogAnswerFromResponse(response);
}

int32_t RunStringDialog(vcDialogRequest* r) {
    vcGtkFuncs* gtk = GetGtkFuncs();
    // Cleared before anything can fail, so a cancelled or failed dialog leaves null and not an old
    // pointer.
    if (r->resultSlot) *r->resultSlot = nullptr;
    GtkWidget* dialog = NewOkCancelDialog();
    if (!dialog) return -1;
    const vcDialogLayout layout = BuildLayout(dialog, r->title, r->body, nullptr);
    GtkWidget* entry = gtk->gtk_entry_new();
    gtk->gtk_box_pack_start(GTK_BOX(layout.vbox), entry, TRUE, TRUE, 0);
    if (r->initialText) {
        vcGtkText initial = ForGtk(r->initialText);
        gtk->gtk_entry_set_text(GTK_ENTRY(entry), initial.text());
    }
    // Zero or a negative value leaves GTK's default, an entry without a limit.
    if (r->maxLength > 0) gtk->gtk_entry_set_max_length(GTK_ENTRY(entry), r->maxLength);
    if (r->hidden) gtk->gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
    // Return in the entry answers as the OK button does.
    gtk->gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    // For this request kind buttonSet selects the type of entry; the buttons are fixed to OK and
    // Cancel. The filter is connected after the initial text is set, so it acts on later input.
    if (r->buttonSet == REQSTRING_NUMERICAL)
        GetGObjectFuncs()->g_signal_connect_data(entry, "insert_text", G_CALLBACK(OnInsertText), nullptr, nullptr,
                                                  GConnectFlags(0));
    // Return in the entry activates the default button, so it needs this to reach OK.
    gtk->gtk_dialog_set_default_response(GTK_DIALOG(dialog), RESPONSE_OK_BUTTON);
    const gint response = RunLayout(layout);
    // The entry owns the text it returns, so the copy has to be made before the dialog is
    // destroyed.
    if (response == RESPONSE_OK_BUTTON && r->resultSlot)
        *r->resultSlot = CopyFromGtk(gtk->gtk_entry_get_text(GTK_ENTRY(entry)));
    gtk->gtk_widget_destroy(dialog);
    return DialogAnswerFromResponse(response);
}

int32_t RunListDialog(vcDialogRequest* r) {
    vcGtkFuncs* gtk = GetGtkFuncs();
    vcGLibFuncs* glib = GetGLibFuncs();
    // Stays -1 unless OK is pressed with a row selected; OK without a selection still answers 1.
    r->selectedIndex = -1;
    GtkWidget* dialog = NewOkCancelDialog();
    if (!dialog) return -1;
    const vcDialogLayout layout = BuildLayout(dialog, r->title, r->body, nullptr);
    GtkWidget* scrolled = gtk->gtk_scrolled_window_new(nullptr, nullptr);
    gtk->gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_ALWAYS);
    gtk->gtk_box_pack_start(GTK_BOX(layout.vbox), scrolled, TRUE, TRUE, 0);
    GtkWidget* view = gtk->gtk_tree_view_new();
    GtkCellRenderer* renderer = gtk->gtk_cell_renderer_text_new();
    // Column 0 is read as Pango markup, which is why every entry is escaped below; a bare "R&D"
    // would not parse.
    GtkTreeViewColumn* column =
        gtk->gtk_tree_view_column_new_with_attributes("unnamed", renderer, "markup", 0, nullptr);
    gtk->gtk_tree_view_append_column(GTK_TREE_VIEW(view), column);
    gtk->gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
    GType types[1] = {G_TYPE_STRING};
    GtkListStore* store = gtk->gtk_list_store_newv(1, types);
    gtk->gtk_widget_set_size_request(view, 250, 200);
    int count = 0;
    // Entries lie one after another, each with its terminator, and an empty one ends the list:
    // "ab", "c", "" makes two rows. count is the row to insert at and, after the loop, the number
    // of rows. Null entries give an empty list.
    for (const char* e = r->entries; e && *e; e += std::strlen(e) + 1, ++count) {
        vcGtkText text = ForGtk(e);
        gchar* escaped = glib->g_markup_escape_text(text.text(), -1);
        GtkTreeIter iter;
        gtk->gtk_list_store_insert(store, &iter, count);
        // The store copies the string, so it can be freed at once; -1 ends the list of columns and
        // values.
        gtk->gtk_list_store_set(store, &iter, 0, escaped, -1);
        glib->g_free(escaped);
    }
    gtk->gtk_tree_view_set_model(GTK_TREE_VIEW(view), GTK_TREE_MODEL(store));
    // The view took its own reference, so dropping this one lets the store go away with the view.
    GetGObjectFuncs()->g_object_unref(store);
    gtk->gtk_container_add(GTK_CONTAINER(scrolled), view);
    GtkTreeSelection* selection = gtk->gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    // With three rows, 0 to 2 are accepted; 3 or -1 starts with nothing selected.
    if (r->initialSelection >= 0 && r->initialSelection < count) {
        GtkTreePath* path = gtk->gtk_tree_path_new_from_indices(r->initialSelection, -1);
        gtk->gtk_tree_selection_select_path(selection, path);
        gtk->gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(view), path, nullptr, FALSE, 0, 0);
        gtk->gtk_tree_path_free(path);
    } else {
        gtk->gtk_tree_selection_unselect_all(selection);
    }
    gtk->gtk_dialog_set_default_response(GTK_DIALOG(dialog), RESPONSE_OK_BUTTON);
    const gint response = RunLayout(layout);
    GtkTreeModel* model = nullptr;
    GtkTreeIter iter;
    // The selection belongs to the view, so it is read while the dialog still exists.
    if (response == RESPONSE_OK_BUTTON && gtk->gtk_tree_selection_get_selected(selection, &model, &iter)) {
        GtkTreePath* path = gtk->gtk_tree_model_get_path(model, &iter);
        // The list is flat, so the path's first index is the zero-based row. The indices belong to
        // the path and must be read before it is freed.
        if (const gint* indices = path ? gtk->gtk_tree_path_get_indices(path) : nullptr)
            r->selectedIndex = indices[0];
        if (path) gtk->gtk_tree_path_free(path);
    }
    gtk->gtk_widget_destroy(dialog);
    return DialogAnswerFromResponse(response);
}
