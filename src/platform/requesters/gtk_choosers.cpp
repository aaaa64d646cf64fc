// The GTK choosers: files, folders, fonts and colours. Dialog thread only.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/errors/message_text.h"
#include "core/runtime/memory.h"
#include "core/streams/paths.h"
#include "core/streams/virtual_names.h"
#include "core/text/strings_bounded.h"
#include "platform/requesters/dialog_thread.h"
#include "platform/requesters/gtk_dialogs.h"
#include "platform/requesters/requesters.h"
#include "platform/x11/lib_slots_gtk.h"

namespace {

constexpr int32_t MSG_FILTER_ALL = 517;
constexpr int32_t MSG_FILTER = 518;
constexpr size_t PATH_BUFFER_SIZE = 1024;
// Longest pattern without its zero byte. The leading "*." counts too, which leaves 125 bytes for
// the extension; longer ones are cut.
constexpr size_t PATTERN_MAX = 127;

// Pango weights and the fontconfig weights the font record stores; any
// other Pango weight (400 included) is stored as 80.
struct vcFontWeightRow {
    int32_t pango;
    int32_t stored;
};
// Matched by exact value, so a weight between two rows is not rounded to a neighbour but stored as
// regular.
constexpr vcFontWeightRow kFontWeights[] = {
    {100, 0},   {200, 40},  {300, 50},  {380, 75},  {500, 100},
    {600, 180}, {700, 200}, {800, 205}, {900, 210}, {1000, 215},
};
constexpr int32_t FONTWEIGHT_REGULAR = 80;
constexpr int32_t FONTSLANT_ROMAN = 0;
constexpr int32_t FONTSLANT_ITALIC = 100;
constexpr int32_t FONTSLANT_OBLIQUE = 110;

GtkWidget* NewChooser(const char* title, GtkFileChooserAction action, const char* acceptStock) {
    // Holds the converted title, so it must stay alive until GTK has taken the text in the call
    // below. The arguments after the action are pairs of button and response, ended by the null
    // pointer.
    vcGtkText text = ForGtk(title ? title : "");
    return GetGtkFuncs()->gtk_file_chooser_dialog_new(text.text(), nullptr, action, "gtk-cancel",
                                                      GTK_RESPONSE_CANCEL, acceptStock, GTK_RESPONSE_ACCEPT,
                                                      nullptr);
}

GtkFileFilter* NewFilter(int32_t messageId) {
    // The filter starts with a floating reference that a chooser takes over when the filter is
    // added, so nobody here releases it.
    GtkFileFilter* filter = GetGtkFuncs()->gtk_file_filter_new();
    const char* name = GetMessageText(messageId);
    vcGtkText text = ForGtk(name ? name : "");
    GetGtkFuncs()->gtk_file_filter_set_name(filter, text.text());
    return filter;
}

// "All" with every file, and "Filter" with one pattern per extension, made
// current.
void AddFilters(GtkWidget* dialog, const char* extensions) {
    vcGtkFuncs* gtk = GetGtkFuncs();
    GtkFileFilter* all = NewFilter(MSG_FILTER_ALL);
    gtk->gtk_file_filter_add_pattern(all, "*");
    gtk->gtk_file_filter_add_pattern(all, "*.*");
    GtkFileFilter* chosen = NewFilter(MSG_FILTER);
    AddExtensionPatterns(chosen, extensions);
    gtk->gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), all);
    gtk->gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), chosen);
    // The order of adding sets the order in the list, with "All" first; this call makes the
    // extension filter the one in use when the dialog opens.
    gtk->gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(dialog), chosen);
}

// The chosen paths in the program's encoding: the directory of the first
// and every file part, each followed by a zero byte. False when memory is
// short (nothing is kept).
bool CollectChosenFiles(GSList* paths, vcDialogRequest* r) {
    // The first pass converts the paths and adds up the sizes, the second copies the names. For
    // files shown as "x.txt" and "yy.txt" the block is 1 + 6 + 7 = 14 bytes: 13 for the names with
    // their zero bytes, and one spare.
    size_t namesSize = 1;
    uint32_t count = 0;
    for (GSList* p = paths; p; p = p->next) {
        gchar* converted = FromUtf8ForGtk(static_cast<const char*>(p->data));
        if (converted) {
            GetGLibFuncs()->g_free(p->data);
            // The converted text replaces the original in the list, so the caller frees whatever
            // the list holds at the end. A path without a conversion stays as it was.
            p->data = converted;
        }
        namesSize += std::strlen(GetFileDisplayName(static_cast<const char*>(p->data))) + 1;
        ++count;
    }
    // The list must not be empty; TakeChosenFiles checks that before it calls.
    const char* first = static_cast<const char*>(paths->data);
    char* directory = CopyHostText(first, std::strlen(first));
    char* names = static_cast<char*>(AllocHostMem(namesSize, 1));
    // Either allocation may have failed, so both blocks are released. The request is filled only
    // after this point and never holds a half result.
    if (!directory || !names) {
        FreeHostMem(directory);
        FreeHostMem(names);
        return false;
    }
    *FindFilePart(directory) = 0;
    char* out = names;
    for (GSList* p = paths; p; p = p->next) {
        const char* name = GetFileDisplayName(static_cast<const char*>(p->data));
        const size_t length = std::strlen(name) + 1;
        std::memcpy(out, name, length);
        out += length;
    }
    r->chosenDirectory = directory;
    r->chosenNames = names;
    r->chosenCount = count;
    return true;
}

// The chosen files after GTK_RESPONSE_ACCEPT: 1, or -1 when there is none
// or memory is short.
int32_t TakeChosenFiles(GtkWidget* dialog, vcDialogRequest* r) {
    vcGtkFuncs* gtk = GetGtkFuncs();
    if (r->multipleFlag) {
        GSList* paths = gtk->gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        if (!paths) return -1;
        const bool ok = CollectChosenFiles(paths, r);
        // g_slist_free releases only the list cells, so the texts have to go first.
        for (GSList* p = paths; p; p = p->next) GetGLibFuncs()->g_free(p->data);
        GetGLibFuncs()->g_slist_free(paths);
        return ok ? 1 : -1;
    }
    // A one-element list on the stack lets the single choice go through the same code as a
    // multiple one. It has no allocated cell, so only its text is freed.
    GSList single = {gtk->gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)), nullptr};
    if (!single.data) return -1;
    const bool ok = CollectChosenFiles(&single, r);
    // Frees through the list element, not through a copy of the first pointer: CollectChosenFiles
    // may have freed the original and put a converted text in its place.
    GetGLibFuncs()->g_free(single.data);
    return ok ? 1 : -1;
}

int32_t FontWeightFromPango(PangoWeight weight) {
    for (const vcFontWeightRow& row : kFontWeights)
        if (row.pango == int32_t(weight)) return row.stored;
    return FONTWEIGHT_REGULAR;
}

int32_t FontSlantFromPango(PangoStyle style) {
    if (style == PANGO_STYLE_OBLIQUE) return FONTSLANT_OBLIQUE;
    if (style == PANGO_STYLE_ITALIC) return FONTSLANT_ITALIC;
    return FONTSLANT_ROMAN;
}

}  // namespace

// Splits a Pango font name into the record. "DejaVu Sans Bold Italic 12" gives the family "DejaVu
// Sans", weight 700 stored as 200, slant 100, size 12, and both bold and italic set. When Pango
// returns no description, the family is empty, the slant 0 and the weight regular.
void FillFontChoice(const char* fontName, vcFontChoice* font) {
    vcPangoFuncs* pango = GetPangoFuncs();
    PangoFontDescription* description = pango->pango_font_description_from_string(fontName);
    // The family text belongs to the description, so it must be copied into the record before the
    // description is freed below.
    const char* family = description ? pango->pango_font_description_get_family(description) : nullptr;
    gchar* converted = family ? FromUtf8ForGtk(family) : nullptr;
    CopyStringBounded(font->name, sizeof font->name, converted ? converted : family ? family : "");
    if (converted) GetGLibFuncs()->g_free(converted);
    font->slant = description ? FontSlantFromPango(pango->pango_font_description_get_style(description)) : 0;
    font->weight = description ? FontWeightFromPango(pango->pango_font_description_get_weight(description))
                               : FONTWEIGHT_REGULAR;
    if (description) pango->pango_font_description_free(description);
    // The size is the last word of the name, read as a whole number: "Sans 10.5" gives 10. A last
    // word that does not start with a number gives 0.
    const char* space = std::strrchr(fontName, ' ');
    font->size = std::atoi(space ? space + 1 : fontName);
    font->styleFlags[0] = font->styleFlags[1] = 0;
    font->last = 0;
    // These are the stored forms of the Pango weights 600, 700 and 800.
    font->bold = font->weight == 180 || font->weight == 200 || font->weight == 205;
    font->italic = font->slant == FONTSLANT_ITALIC || font->slant == FONTSLANT_OBLIQUE;
}

void AddExtensionPatterns(GtkFileFilter* filter, const char* extensions) {
    // The whole list is converted once and then split; the bar is a plain ASCII byte and stays a
    // separator in UTF-8.
    vcGtkText converted = ForGtk(extensions);
    char text[PATH_BUFFER_SIZE];
    CopyStringBounded(text, sizeof text, converted.text());
    int start = 0;
    for (int i = 0;; ++i) {
        if (text[i] != '|' && text[i] != 0) continue;
        // Runs before the test for the end, so the last part, which has no bar after it, gets its
        // pattern too. For "png|.jpg" the calls come at i = 3 and i = 8 and add "*.png" and
        // "*.jpg".
        BuildFilterPattern(filter, text, i, &start);
        if (text[i] == 0) break;
    }
}

// Makes the pattern for the part from *start up to end and moves *start past the separator for the
// next call. The caller has to pass the ends in rising order, or the length would become negative.
void BuildFilterPattern(GtkFileFilter* filter, const char* text, int end, int* start) {
    const char* part = text + *start;
    int length = end - *start;
    *start = end + 1;
    // Extensions may come with or without their dot. Only one is dropped, so ".tar.gz" becomes
    // "*.tar.gz".
    if (length > 0 && *part == '.') {
        ++part;
        --length;
    }
    char pattern[PATTERN_MAX + 1];
    // The part is not zero-terminated at its own end, so the precision limits the copy to its
    // length.
    std::snprintf(pattern, sizeof pattern, "*.%.*s", length, part);
    GetGtkFuncs()->gtk_file_filter_add_pattern(filter, pattern);
}

int32_t RunFileChooser(vcDialogRequest* r) {
    vcGtkFuncs* gtk = GetGtkFuncs();
    // Cleared first, so that after a cancel or a failure the caller finds no stale pointers to
    // free.
    r->chosenDirectory = r->chosenNames = nullptr;
    r->chosenCount = 0;
    GtkWidget* dialog = r->saveFlag ? NewChooser(r->title, GTK_FILE_CHOOSER_ACTION_SAVE, "gtk-save")
                                    : NewChooser(r->title, GTK_FILE_CHOOSER_ACTION_OPEN, "gtk-open");
    if (!dialog) return -1;
    if (r->multipleFlag) gtk->gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), TRUE);
    if (r->saveFlag) gtk->gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    if (r->extensions) AddFilters(dialog, r->extensions);
    char initial[PATH_BUFFER_SIZE] = "";
    CopyStringBounded(initial, sizeof initial, r->initialDirectory ? r->initialDirectory : "");
    if (r->initialFile && r->initialFile[0]) {
        // Directory and file are joined into one path, which lets GTK open the folder and select
        // the file in a single call.
        JoinPath(initial, r->initialFile, sizeof initial);
        vcGtkText name = ForGtk(initial);
        gtk->gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(dialog), name.text());
    } else if (initial[0]) {
        // A folder alone opens that folder; as a file name it would open
        // its parent with the folder selected.
        vcGtkText folder = ForGtk(initial);
        gtk->gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder.text());
    }
    ConnectTransientHint(dialog);
    const gint response = RunDialog(dialog);
    // The choice must be read before the dialog is destroyed, since the chooser holds it. Any
    // response but accept, such as cancel or a closed window, answers 0.
    const int32_t answer = response == GTK_RESPONSE_ACCEPT ? TakeChosenFiles(dialog, r) : 0;
    gtk->gtk_widget_destroy(dialog);
    return answer;
}

int32_t RunPathChooser(vcDialogRequest* r) {
    vcGtkFuncs* gtk = GetGtkFuncs();
    r->chosenDirectory = nullptr;
    GtkWidget* dialog = NewChooser(
        r->title, r->saveFlag ? GTK_FILE_CHOOSER_ACTION_CREATE_FOLDER : GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
        "gtk-open");
    if (!dialog) return -1;
    if (r->initialDirectory) {
        vcGtkText folder = ForGtk(r->initialDirectory);
        gtk->gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder.text());
    }
    ConnectTransientHint(dialog);
    const gint response = RunDialog(dialog);
    int32_t answer = 0;
    if (response == GTK_RESPONSE_ACCEPT) {
        // Assumes failure until the copy exists: an accepted dialog without a path, or without
        // memory for it, answers -1 and not the 0 of a cancel.
        answer = -1;
        if (gchar* path = gtk->gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            gchar* converted = FromUtf8ForGtk(path);
            const char* text = converted ? converted : path;
            // The path belongs to GLib while the request promises a host memory block, so it is
            // copied and the GLib texts are freed here.
            r->chosenDirectory = CopyHostText(text, std::strlen(text));
            if (r->chosenDirectory) answer = 1;
            if (converted) GetGLibFuncs()->g_free(converted);
            GetGLibFuncs()->g_free(path);
        }
    }
    gtk->gtk_widget_destroy(dialog);
    return answer;
}

int32_t RunFontDialog(vcDialogRequest* r) {
    vcGtkFuncs* gtk = GetGtkFuncs();
    vcGtkText title = ForGtk(r->title ? r->title : "");
    GtkWidget* dialog = gtk->gtk_font_selection_dialog_new(title.text());
    if (!dialog) return -1;
    if (r->fontName && r->fontName[0]) {
        char initial[256];
        // Builds the "family size" form that GTK parses, for example "Sans 12".
        std::snprintf(initial, sizeof initial, "%s %d", r->fontName, r->fontSize);
        vcGtkText name = ForGtk(initial);
        gtk->gtk_font_selection_dialog_set_font_name(GTK_FONT_SELECTION_DIALOG(dialog), name.text());
    }
    const gint response = RunDialog(dialog);
    int32_t answer = 0;
    if (response == GTK_RESPONSE_OK || response == GTK_RESPONSE_APPLY) {
        gchar* name = gtk->gtk_font_selection_dialog_get_font_name(GTK_FONT_SELECTION_DIALOG(dialog));
        // Without a selected font or a record to fill, the answer stays 0, as for a cancel.
        if (name && r->fontResult) {
            FillFontChoice(name, r->fontResult);
            answer = 1;
        }
        if (name) GetGLibFuncs()->g_free(name);
    }
    gtk->gtk_widget_destroy(dialog);
    return answer;
}

int32_t RunColorDialog(vcDialogRequest* r) {
    vcGtkFuncs* gtk = GetGtkFuncs();
    vcGtkText title = ForGtk(r->title ? r->title : "");
    GtkWidget* dialog = gtk->gtk_color_selection_dialog_new(title.text());
    if (!dialog) return -1;
    // Uses the accessor when its slot is filled and otherwise reads the widget from the dialog's
    // structure.
    GtkWidget* selection =
        gtk->gtk_color_selection_dialog_get_color_selection
            ? gtk->gtk_color_selection_dialog_get_color_selection(GTK_COLOR_SELECTION_DIALOG(dialog))
            : GTK_COLOR_SELECTION_DIALOG(dialog)->colorsel;
    if (r->initialColor != -1) {
        const uint32_t rgb = uint32_t(r->initialColor);
        // GdkColor has 16 bits per channel, so each 8-bit value moves to the high byte: 0xFF8000
        // becomes red 0xFF00, green 0x8000 and blue 0. The leading 0 is the pixel field.
        GdkColor color = {0, guint16(((rgb >> 16) & 0xFF) << 8), guint16(((rgb >> 8) & 0xFF) << 8),
                          guint16((rgb & 0xFF) << 8)};
        gtk->gtk_color_selection_set_current_color(GTK_COLOR_SELECTION(selection), &color);
    }
    ConnectTransientHint(dialog);
    const gint response = RunDialog(dialog);
    int32_t answer = 0;
    if (response == GTK_RESPONSE_OK) {
        GdkColor color = {};
        gtk->gtk_color_selection_get_current_color(GTK_COLOR_SELECTION(selection), &color);
        // Keeps the high byte of each channel, the reverse of the shift above, so an unchanged
        // initial colour comes back exactly: 0xFF00, 0x8000 and 0 give 0xFF8000 again.
        r->chosenColor = uint32_t(color.red >> 8) << 16 | uint32_t(color.green >> 8) << 8 | (color.blue >> 8);
        answer = 1;
    }
    gtk->gtk_widget_destroy(dialog);
    return answer;
}
