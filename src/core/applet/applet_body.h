// The applet body reader: reads every section of the applet stream into the
// applet descriptor (script, strings, declarations, include map, linked
// files), the registry ("labels", user constants, "script"), the settings
// of the first display, the run flags and the application-icon table.
#pragma once

#include <cstdint>

#include "core/applet/applet.h"
#include "core/errors/error_codes.h"

struct vcAppletInput;
struct vcDisplayDesc;
struct vcStartup;
struct vcState;

constexpr int APPICON_SLOT_COUNT = 20;

struct vcAppIconSlot {
    void* image;       // set when the images are resolved
    char* linkedName;  // ":::chunk" name from the icon block (AllocHostMem), or null
    const char* name;  // "ic16x16" ... "ic1024x1024s"
    int32_t width;
    int32_t height;
    int32_t optionSlot;  // 52..61 for the normal slots, -1 for the selected ones
    uint32_t standard;
    uint32_t fromOption;
};

// Switches the run to ISO 8859-1 strings (script preparation installs the
// full conversion; without one only the encoding mode changes).
using vcSwitchToLatin1Fn = vcErrorCode (*)(vcState* L, vcStartup* startup, vcApplet* applet);

struct vcAppletBodyState {
    vcScreenSettings firstDisplayOverrides;  // header-level screen tags
    vcAppIconSlot appIconTable[APPICON_SLOT_COUNT];
    char* startDirectory;  // directory current before the change into the applet's
    double progressValue;
    double progressStep;
    uint32_t linkedApplet;  // the applet is carried by the executable
    vcSwitchToLatin1Fn switchToLatin1;
};

vcAppletBodyState* GetAppletBodyState();
// Frees the icon names and the start directory; presets the overrides to
// "not given" and the icon table to its fixed data.
void ResetAppletBodyState();

// Reads the applet file `appletPath` of the start-up record (from
// `linkedDataOffset`). L may be null (no registry effects). 0, or
// ERR_FILEEXIST, ERR_READFILE, ERR_NOAPPLET, ERR_APPLETVERSION,
// ERR_UNKNOWNSEC, ERR_UNEXPECTEDEOF, ERR_READ, ERR_MEM, a packed-stream
// error. A packed applet is unpacked into an exclusively created temporary
// file that shutdown deletes; appletPath then names it.
vcErrorCode ReadAppletBody(vcState* L, vcStartup* startup, vcApplet* applet);

// Where the icons of a packed applet are: its own file, behind the packed
// stream. Unused (packed 0) for a plain applet.
struct vcPackedOrigin {
    uint32_t packed;
    char path[1024];
    int64_t iconPosition;
};
// The section loop over an input positioned behind the magic: reads until
// the script section (and the icon block behind it) has been read.
vcErrorCode ReadAppletSections(vcState* L, vcAppletInput* in, vcStartup* startup, vcApplet* applet,
                               const vcPackedOrigin* origin);

// Advances the start-up progress; 1003 when the user stopped the start-up.
vcErrorCode StepLoadProgress();

// Frees the script, the lists and the icon names the body reader made.
void FreeAppletBody(vcApplet* applet);
