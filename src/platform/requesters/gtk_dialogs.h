// The dialog thread's side of the requesters: the GTK dialog of each
// request kind, and what the dialogs share (text conversion, the common
// layout, the transient hint). Dialog thread only, except the text
// conversion, which any thread may use.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>

struct vcDialogRequest;
struct vcFontChoice;

// Builds, runs and destroys the dialog of the kind; writes the request's
// outputs and its answer.
void RunDialogRequest(vcDialogRequest* request, uint32_t kind);

// New UTF-8 text (g_free) of a text in the program's encoding, or null when
// it cannot be converted (callers then use the text as it is).
gchar* ToUtf8ForGtk(const char* text);
// New text in the program's encoding of a UTF-8 text from GTK, or null.
gchar* FromUtf8ForGtk(const char* text);

// A converted text freed with g_free at the end of its scope; text() is the
// conversion, or the original when it failed.
class vcGtkText {
public:
    vcGtkText(gchar* converted, const char* original) : converted_(converted), original_(original) {}
    ~vcGtkText();
    vcGtkText(const vcGtkText&) = delete;
    vcGtkText& operator=(const vcGtkText&) = delete;
    const char* text() const { return converted_ ? converted_ : original_; }

private:
    gchar* converted_;
    const char* original_;
};
// The text for GTK (null stays null).
inline vcGtkText ForGtk(const char* text) { return vcGtkText(text ? ToUtf8ForGtk(text) : nullptr, text); }

// "map-event" handler: makes the dialog transient for the display window
// of the request. Returns FALSE so other handlers still run.
gboolean SetDialogTransient(GtkWidget* widget, GdkEvent* event, gpointer data);
// Connects SetDialogTransient when there is a display window to be
// transient for.
void ConnectTransientHint(GtkWidget* dialog);
// gtk_dialog_run, ended as if the window were closed
// (GTK_RESPONSE_DELETE_EVENT) when a termination signal cancels the request.
gint RunDialog(GtkWidget* dialog);
GtkWidget* GetDialogContentArea(GtkWidget* dialog);
GtkWidget* GetDialogActionArea(GtkWidget* dialog);

// GTK's answers: closing the window (none, delete) counts as the button
// answering 0.
constexpr int32_t DialogAnswerFromResponse(gint response) {
    return response == GTK_RESPONSE_NONE || response == GTK_RESPONSE_DELETE_EVENT ? 0 : response;
}

// Dialogs of the kinds, each returning the answer of the request.
int32_t RunSystemDialog(vcDialogRequest* request);
int32_t RunStringDialog(vcDialogRequest* request);
int32_t RunListDialog(vcDialogRequest* request);
int32_t RunFileChooser(vcDialogRequest* request);
int32_t RunPathChooser(vcDialogRequest* request);
int32_t RunFontDialog(vcDialogRequest* request);
int32_t RunColorDialog(vcDialogRequest* request);

// Fills the font record from a font name as GTK gives it ("Sans Bold
// Italic 12"): family, size, fontconfig weight, slant, bold and italic.
void FillFontChoice(const char* fontName, vcFontChoice* font);

// One pattern per extension of the text (separated by "|").
void AddExtensionPatterns(GtkFileFilter* filter, const char* extensions);
// Adds the pattern "*.ext" for text[*start, end) to the filter, skipping
// one leading '.', and moves *start behind the end.
void BuildFilterPattern(GtkFileFilter* filter, const char* text, int end, int* start);
