/*
 * Describes the text commands and constants as two static tables and hands them to the runtime
 * when the library is opened. OpenTextLibrary first resets the style, then registers the commands,
 * the constants and finally the two object lists, which live in the shared state that
 * GetTextLibState returns. The command functions themselves are defined elsewhere; here they are
 * only tied to their script names. Each step that reports an error ends the opening at once, and
 * the steps after it are not run.
 */
#include "text/text_library.h"

#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "text/font_cache.h"
#include "text/font_commands.h"
#include "text/line_input.h"
#include "text/style_commands.h"
#include "text/text_object_commands.h"
#include "text/text_object_find.h"
#include "text/text_output_commands.h"
#include "text/text_style.h"

namespace {

// Each row ties a script name to its function, followed by texts for the arguments and the
// results. In the argument texts square brackets mark what may be left out, and nested brackets
// mean that a later argument needs the earlier ones. The last column names the keys of the options
// table and is null for commands that take none, so a command that gains an options argument needs
// its keys there too. The row of nulls ends the table; new commands go above it.
const vcCommandRow kTextCommands[] = {
    {"SetFont", CmdSetFont, "name, size[, options] (a built-in face such as \":::default_sans\", a font name, or a .ttf/.otf file without a folder: linked into the applet or beside it; a path needs the option engine = #FONTENGINE_INBUILT)", "", "1064, 1335", "engine, cache, usepoints"},
    {"SetFontColor", CmdSetFontColor, "colour", "", "", nullptr},
    {"TextHeight", CmdTextHeight, "text", "number", "", nullptr},
    {"TextWidth", CmdTextWidth, "text [, encoding]", "number", "", nullptr},
    {"SetFontStyle", CmdSetFontStyle, "style [, colour [, size [, direction]]]", "", "", nullptr},
    {"TextExtent", CmdTextExtent, "text[, encoding]", "table: minx, maxx, miny, maxy (the ink box), width (advance), height", "", nullptr},
    {"OpenFont", CmdOpenFont, "id, name, size[, options] (names as SetFont)", "automatic id when id is Nil", "1064, 1335", "engine, cache, usepoints"},
    {"CloseFont", CmdCloseFont, "id", "", "1334", nullptr},
    {"UseFont", CmdUseFont, "id", "", "1334", nullptr},
    {"AddFontPath", CmdAddFontPath, "path", "", "", nullptr},
    {"GetFontColor", CmdGetFontColor, "", "colour", "", nullptr},
    {"GetFontStyle", CmdGetFontStyle, "", "style flags[, table with shadow and edge settings]", "", nullptr},
    {"GetKerningPair", CmdGetKerningPair, "first, second [, encoding]", "number", "1055", nullptr},
    {"FreeGlyphCache", CmdFreeGlyphCache, "mode [, id]", "", "", nullptr},
    {"GetAvailableFonts", CmdGetAvailableFonts, "", "table of the font names found", "", nullptr},
    {"ResetTabs", CmdResetTabs, "", "", "", nullptr},
    {"AddTab", CmdAddTab, "x, ...", "", "1154, 1066", nullptr},
    {"Locate", CmdLocate, "x, y", "", "1337", nullptr},
    {"SetMargins", CmdSetMargins, "left, right", "", "1055", nullptr},
    {"Print", CmdPrint, "value, ...", "", "1522", nullptr},
    {"NPrint", CmdNPrint, "value, ...", "", "1522", nullptr},
    {"TextOut", CmdTextOut, "x, y, text[, options] or x, y, text[, align[, wordwrap]]", "", "1251, 1252, 1108, 1522", "align, wordwrap, encoding, color, wordwraptable and the display options"},
    {"InKeyStr", CmdInKeyStr, "maximum length[, filter = #ALL[, password = 0[, cursor width = 0]]]", "the text typed", "", nullptr},
    {"CreateTextObject", CmdCreateTextObject, "id, text[, options] or id, text[, align[, wordwrap[, encoding]]]", "automatic id when id is Nil", "1251, 1252", "align, wordwrap, encoding, color"},
    {"DisplayTextObject", CmdDisplayTextObject, "id, x, y[, options]", "", "1175", "display options"},
    {"FreeTextObject", CmdFreeTextObject, "id", "", "1175", nullptr},
    {"ScaleTextObject", CmdScaleTextObject, "id, width, height", "", "1175", nullptr},
    {"CopyTextObject", CmdCopyTextObject, "source id, new id", "automatic id when new id is Nil", "1175", nullptr},
    {"RotateTextObject", CmdRotateTextObject, "id, angle", "", "1175", nullptr},
    {"SetDefaultEncoding", CmdSetDefaultEncoding, "text encoding [, string encoding]", "", "1055", nullptr},
    {"GetDefaultEncoding", CmdGetDefaultEncoding, "", "text encoding, string encoding", "", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// A row holds a name, a string for constants that stand for text, and a number for the rest.
// Numbers repeat between groups, so a value means something only where it is used: 2 is BOLD,
// ALPHABETICAL and SHDWEAST. The style values are single bits and can be combined, BOLD with
// ITALIC giving 6. Shadow directions run clockwise from north in eighths of a turn, so SHDWSOUTH
// is 4. Some names are synonyms and must keep equal values, such as FONTWEIGHT_SEMIBOLD and
// FONTWEIGHT_DEMIBOLD, both 180.
const vcConstantEntry kTextConstants[] = {
    {"NORMAL", nullptr, 1},
    {"BOLD", nullptr, 2},
    {"ITALIC", nullptr, 4},
    {"UNDERLINED", nullptr, 8},
    {"ANTIALIAS", nullptr, 16},
    {"SHADOW", nullptr, 32},
    {"EDGE", nullptr, 64},
    {"ALL", nullptr, 0},
    {"ALPHANUMERICAL", nullptr, 1},
    {"ALPHABETICAL", nullptr, 2},
    {"NUMERICAL", nullptr, 3},
    {"HEXNUMERICAL", nullptr, 4},
    {"BITMAP_DEFAULT", ":::default_bitmap", 0},
    {"TRUETYPE_DEFAULT", ":::default_truetype", 0},
    {"SANS", ":::default_sans", 0},
    {"SERIF", ":::default_serif", 0},
    {"MONOSPACE", ":::default_mono", 0},
    {"SHDWNORTH", nullptr, 0},
    {"SHDWNORTHEAST", nullptr, 1},
    {"SHDWEAST", nullptr, 2},
    {"SHDWSOUTHEAST", nullptr, 3},
    {"SHDWSOUTH", nullptr, 4},
    {"SHDWSOUTHWEST", nullptr, 5},
    {"SHDWWEST", nullptr, 6},
    {"SHDWNORTHWEST", nullptr, 7},
    {"FONTENGINE_NATIVE", nullptr, 0},
    {"FONTENGINE_INBUILT", nullptr, 4},
    {"ENCODING_ISO8859_1", nullptr, 0},
    {"ENCODING_RAW", nullptr, 0},
    {"ENCODING_UTF8", nullptr, 1},
    {"ENCODING_AMIGA", nullptr, 2},
    {"FONTSLANT_ROMAN", nullptr, 0},
    {"FONTSLANT_ITALIC", nullptr, 100},
    {"FONTSLANT_OBLIQUE", nullptr, 110},
    {"FONTWEIGHT_THIN", nullptr, 0},
    {"FONTWEIGHT_EXTRALIGHT", nullptr, 40},
    {"FONTWEIGHT_ULTRALIGHT", nullptr, 40},
    {"FONTWEIGHT_LIGHT", nullptr, 50},
    {"FONTWEIGHT_BOOK", nullptr, 75},
    {"FONTWEIGHT_NORMAL", nullptr, 80},
    {"FONTWEIGHT_REGULAR", nullptr, 80},
    {"FONTWEIGHT_MEDIUM", nullptr, 100},
    {"FONTWEIGHT_SEMIBOLD", nullptr, 180},
    {"FONTWEIGHT_DEMIBOLD", nullptr, 180},
    {"FONTWEIGHT_BOLD", nullptr, 200},
    {"FONTWEIGHT_EXTRABOLD", nullptr, 205},
    {"FONTWEIGHT_ULTRABOLD", nullptr, 205},
    {"FONTWEIGHT_HEAVY", nullptr, 210},
    {"FONTWEIGHT_BLACK", nullptr, 210},
    {"FONTWEIGHT_EXTRABLACK", nullptr, 215},
    {"FONTWEIGHT_ULTRABLACK", nullptr, 215},
    {nullptr, nullptr, 0},
};

}  // namespace

vcErrorCode OpenTextLibrary(vcState* L) {
    // The reset comes first, so the style already holds its defaults when the first command can be
    // called, and also when a later step fails.
    ResetTextStyle();
    if (vcErrorCode err = OpenCommandTable(L, "text", kTextCommands)) return err;
    // Besides scripts, inline tags can use such constants, since ParseTagValue looks up names that
    // start with '#'. A tag value needs a number, so a constant that yields a string is refused
    // there with ERR_VALUEEXPECTED.
    RegisterConstants(L, kTextConstants, 0);
    vcTextLibState* s = GetTextLibState();
    // The test picks out objects that FreeTextObjectById could not delete because layers still
    // show them. The cast holds because this list takes only vcTextObject entries.
    if (vcErrorCode err = RegisterObjectList(&s->textObjectList, [](const vcObjectHeader* h) {
            return static_cast<const vcTextObject*>(h)->deferredDelete != 0;
        }))
        return err;
    // Fonts have no such test: their list is registered without one.
    return RegisterObjectList(&s->fontObjectList);
}
