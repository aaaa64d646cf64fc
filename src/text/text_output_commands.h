// The commands that put text on the current display: Print and NPrint at
// the display's text cursor (wrapping at its margins, tabs to its tab
// stops), Locate, SetMargins, AddTab, ResetTabs, TextOut anywhere, and
// the default encodings.
#pragma once

#include "core/errors/error_codes.h"

struct vcState;
struct vcTextRecord;

// A record from the global style with the text (borrowed), alignment
// #LEFT and the text encoding; everything else zero.
void InitTextRecord(vcTextRecord* record, const char* text);
// The text options of TextOut and CreateTextObject from argument `index`
// on: a table as the last argument ("align", "wordwrap", "encoding",
// "color"; *table set), else alignment, wrap limit and encoding as
// numbers. ERR_WRONGUSAGE for a negative wrap limit or an encoding above 1.
vcErrorCode ReadTextOptions(vcState* L, int index, vcTextRecord* record, bool* table);

// Lays text out at the current display's cursor with its margins and tab
// stops, moving the cursor. tagsOff: literal text. deferredDraw: the
// layer is only made, not drawn.
vcErrorCode PrintAtCursor(vcState* L, const char* text, int tagsOff, int deferredDraw);

int CmdPrint(vcState* L);
int CmdNPrint(vcState* L);
int CmdLocate(vcState* L);
int CmdSetMargins(vcState* L);
int CmdAddTab(vcState* L);
int CmdResetTabs(vcState* L);
int CmdTextOut(vcState* L);
int CmdSetDefaultEncoding(vcState* L);
int CmdGetDefaultEncoding(vcState* L);

// The "wordwraptable" buffer of TextOut (kept from its first use).
void FreeTextOutBuffers();
