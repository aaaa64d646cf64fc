// GetAttribute: the one command through which scripts read the properties
// of any object. It owns no data: each object type has one row in the
// attribute table, whose function finds the object through its library and
// pushes the answer. A library that comes later adds its row.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcState;

// The attribute codes (script constants ATTR*); the font ones come with the
// font rows.
enum : int32_t {
    ATTRWIDTH = 0, ATTRHEIGHT = 1, ATTRMAXWIDTH = 2, ATTRMAXHEIGHT = 3, ATTRBGPIC = 4, ATTRTRANSPARENTCOLOR = 5,
    ATTRLAYERS = 6, ATTRXPOS = 7, ATTRYPOS = 8, ATTRTYPE = 9, ATTRVISIBLE = 10, ATTRNUMFRAMES = 11, ATTRCURFRAME = 12,
    ATTRLAYERID = 13, ATTRDURATION = 14, ATTRPITCH = 15, ATTRHASMASK = 16, ATTRHASALPHA = 17, ATTRPOSITION = 18,
    ATTRFORMAT = 19, ATTRBITRATE = 20, ATTRCURSORX = 21, ATTRCURSORY = 22, ATTRONSCREEN = 23, ATTRBORDERLEFT = 24,
    ATTRBORDERTOP = 25, ATTRBORDERRIGHT = 26, ATTRBORDERBOTTOM = 27, ATTRHOSTWIDTH = 28, ATTRHOSTHEIGHT = 29,
    ATTRTEXT = 36, ATTRFRAMEDELAY = 37, ATTRPOINTER = 38, ATTRCLIPREGION = 39, ATTRSTATE = 40, ATTRACTIVE = 41,
    ATTRMODE = 42, ATTRSCALEMODE = 43, ATTRSCALEWIDTH = 44, ATTRSCALEHEIGHT = 45, ATTRBORDERLESS = 46,
    ATTRFIXED = 47, ATTRSIZEABLE = 48, ATTRNOHIDE = 49, ATTRNOMODESWITCH = 50, ATTRTITLE = 51, ATTRMARGINLEFT = 52,
    ATTRMARGINRIGHT = 53, ATTROUTPUTDEVICE = 54, ATTRDOUBLEBUFFER = 55, ATTRHOSTDEPTH = 56, ATTRSIZE = 57,
    ATTRFUNCTION = 58, ATTRUSERDATA = 59, ATTRCOUNT = 60, ATTRNOCLOSE = 61, ATTRGROUP = 62, ATTRMASKMODE = 63,
    ATTRALPHAINTENSITY = 64, ATTRRAWXPOS = 65, ATTRRAWYPOS = 66, ATTRRAWWIDTH = 67, ATTRRAWHEIGHT = 68,
    ATTRLAYERSON = 69, ATTRORIENTATION = 70, ATTRKEYBOARD = 71, ATTRCANSEEK = 72, ATTRHARDWARE = 73, ATTRZPOS = 74,
    ATTRDRIVER = 75, ATTRPUBSCREEN = 76, ATTRDENSITY = 77, ATTRXDPI = 78, ATTRYDPI = 79, ATTRNUMSUBSONGS = 80,
    ATTRCURSUBSONG = 81, ATTRID = 82, ATTRPLAYING = 83, ATTRPAUSED = 84, ATTRDISPLAY = 85, ATTRMONITOR = 86,
    ATTRADAPTER = 87, ATTRMENU = 88, ATTRHOSTMONITORS = 89, ATTRXSERVER = 90, ATTRLOADER = 91, ATTRMAXIMIZED = 92,
    ATTRHOSTTITLEBARHEIGHT = 93, ATTRHOSTTASKBAR = 94, ATTRSPRITES = 95, ATTRHOSTSCALEX = 96, ATTRHOSTSCALEY = 97,
    ATTRNUMENTRIES = 98, ATTRSTANDARD = 99, ATTRHOSTSCALE = 100,
};

// Answers one attribute of the object with that id: the number of values
// pushed, or an error code (ERR_UNKNOWNATTR for an attribute the type does
// not answer, the library's own code when the object is not there). The
// optional fourth argument of the command is still on the stack at 4.
using vcAttributeFn = int (*)(vcState* L, vcObjectId id, int32_t attribute);

// One object type of GetAttribute. A row without a function answers only
// ATTRCOUNT; with notFound set instead, its library is not built yet and
// every lookup answers that code.
struct vcAttributeRow {
    int32_t type;  // vcObjectType
    vcAttributeFn answer;
    vcErrorCode notFound;
};

// The row of a built-in type, or null.
const vcAttributeRow* FindAttributeRow(int32_t type);
// A library's answer for the built-in type's row.
void SetAttributeReader(int32_t type, vcAttributeFn answer);
// Where a display's font attributes are answered (the text code sets it):
// the values pushed for the current font, or -1 when `attribute` is not a
// font attribute.
void SetCurrentFontAttributeReader(int (*answer)(vcState* L, int32_t attribute));

// GetAttribute(type, id, attribute [, parameter]).
int CmdGetAttribute(vcState* L);

// Helpers for the rows: push one number (or an id, or -1 for none) and
// return 1.
int PushAttributeNumber(vcState* L, double value);
int PushAttributeId(vcState* L, const vcObjectHeader* record);
