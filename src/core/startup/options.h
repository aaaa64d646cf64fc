// The player's option vocabulary: one table of 65 option definitions that
// both the command line and the configuration file fill into one array of
// option values, and the parsers of the two sources.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"

constexpr int VC_OPTION_SLOTS = 112;
constexpr int VC_OPTION_APPLET_SLOT = 0;  // the first bare argument

// A row of the option table; the table ends with a row whose name is null.
// Heading and help are message ids of the built-in message table.
struct vcOptionDef {
    const char* name;
    int slot;
    int takesValue;
    int headingMessage;   // 0: the row opens no group
    int helpMessage;
    const char* placeholder;    // null for flags
    const char* allowedValues;  // null when any value goes
};

// Option slots: the row number of each option in the table.
enum vcOptionSlot {
    OPT_WINDOW = 1,
    OPT_BORDERLESS = 2,
    OPT_SIZEABLE = 3,
    OPT_FIXED = 4,
    OPT_NOHIDE = 5,
    OPT_DISABLEBLANKER = 6,
    OPT_ALLDISPLAYS = 7,
    OPT_OVERRIDEPLACEMENT = 8,
    OPT_MAXIMIZED = 9,
    OPT_WINWIDTH = 10,
    OPT_WINHEIGHT = 11,
    OPT_NATIVEUNITS = 12,
    OPT_NOLIVERESIZE = 13,
    OPT_ALWAYSONTOP = 14,
    OPT_FULLSCREEN = 15,
    OPT_FULLSCREENSCALE = 16,
    OPT_FAKEFULLSCREEN = 17,
    OPT_MODEREQUESTER = 18,
    OPT_ASKDISPLAYMODE = 19,
    OPT_SCRWIDTH = 20,
    OPT_SCRHEIGHT = 21,
    OPT_SCRDEPTH = 22,
    OPT_MONITOR = 23,
    OPT_HIDEPOINTER = 24,
    OPT_NOMODESWITCH = 25,
    OPT_BACKFILL = 26,
    OPT_STARTCOLOR = 27,
    OPT_ENDCOLOR = 28,
    OPT_BRUSHFILE = 29,
    OPT_BRUSH = 30,
    OPT_SCALEPICTURE = 31,
    OPT_PICXPOS = 32,
    OPT_PICYPOS = 33,
    OPT_PICTRANS = 34,
    OPT_HIDETITLEBAR = 35,
    OPT_AUTOSCALE = 36,
    OPT_LAYERSCALE = 37,
    OPT_SYSTEMSCALE = 38,
    OPT_SCALEFACTOR = 39,
    OPT_SCALEWIDTH = 40,
    OPT_SCALEHEIGHT = 41,
    OPT_SMOOTHSCALE = 42,
    OPT_KEEPPROPORTIONS = 43,
    OPT_FITSCALE = 44,
    OPT_NOSCALEENGINE = 45,
    OPT_NOSOUND = 46,
    OPT_FORCESOUND = 47,
    OPT_NUMCHANNELS = 48,
    OPT_AUDIODEVICE = 49,
    OPT_REQUIREPLUGINS = 50,
    OPT_REQUIRETAGS = 51,
    OPT_SKIPPLUGINS = 52,
    OPT_DEBUGDEVICE = 53,
    OPT_DEBUGOUTPUT = 54,
    OPT_FORCEFLUSH = 55,
    OPT_NODEBUG = 56,
    OPT_HELP = 57,
    OPT_QUIET = 58,
    OPT_ENCODING = 59,
    OPT_TEMPDIR = 60,
    OPT_NOCHDIR = 61,
    OPT_SETCONSTANTS = 62,
    OPT_XSERVER = 63,
    OPT_NOMOUSEHOOK = 64,
    OPT_SOFTTIMER = 65,};

extern const vcOptionDef vcOptionTable[];

// Looks a name up without regard to case; null when the table lacks it.
const vcOptionDef* FindOptionDef(const char* name, size_t length);

// The option values: each option writes only its own slot. A flag slot is
// 0 or 1; a value slot points at its NUL-terminated text, which lives in the
// parsed command line or configuration text. line: the configuration-file
// line that set the slot last, 0 when the command line did.
struct vcOptionValues {
    uintptr_t slot[VC_OPTION_SLOTS];
    int32_t line[VC_OPTION_SLOTS];
};

inline bool IsOptionSet(const vcOptionValues& v, int slot) { return v.slot[slot] != 0; }
// The text of a value option, or null when it was not given (or given without value).
inline const char* OptionText(const vcOptionValues& v, int slot) {
    return v.slot[slot] > 1 ? reinterpret_cast<const char*>(v.slot[slot]) : nullptr;
}

// An option name that the table does not hold, with its value (or none);
// handed to plugins and to GetCommandLine.
struct vcExtraArg {
    vcExtraArg* next;
    char* name;
    char* value;  // null: given without value
};

struct vcExtraArgList {
    vcExtraArg* head;
    vcExtraArg* tail;
};

// What a refused command line, configuration text or option value is
// blamed on, so the report can name it.
struct vcOptionFault {
    int slots[2];          // the options at fault; 0: none
    const char* argument;  // a bare argument at fault, or null
    int32_t configLine;    // the configuration-file line of a syntax error; 0: none
};

// One line that names what a fault blames: the options as given on the
// command line ("Option: -NUMCHANNELS 0") or the configuration file and
// line that set them; empty when it blames nothing.
void DescribeOptionFault(const vcOptionFault& fault, const vcOptionValues& values, const char* configName,
                         char* out, size_t size);

// Appends copies of name (length bytes) and value; ERR_MEM when out of memory.
vcErrorCode AppendExtraArg(vcExtraArgList* list, const char* name, size_t length, const char* value);
vcErrorCode SetExtraArgValue(vcExtraArg* arg, const char* value);
void FreeExtraArgs(vcExtraArgList* list);

// The longest joined command line, and a buffer that holds it.
constexpr size_t VC_COMMAND_LINE_MAX = 4096;
constexpr size_t VC_COMMAND_LINE_SIZE = VC_COMMAND_LINE_MAX + 1;

// Joins the arguments after the program name into one text of at most
// size - 1 characters: options as they stand, every other argument quoted,
// one blank between two arguments. 1, or 0 when the text had to be cut.
int JoinCommandLine(int argc, char** argv, char* out, size_t size);

// Parses a joined command line in place (token ends become NULs): known
// options fill their slots, unknown ones append to extra, the first bare
// token becomes the applet slot. Syntax errors give ERR_ARGS and fill the
// fault when one is given.
vcErrorCode ParseCommandLine(char* text, vcOptionValues* values, vcExtraArgList* extra,
                             vcOptionFault* fault = nullptr);

// Parses the text of a configuration file in place into the same slots; an
// entry overwrites what the command line set. Errors: ERR_INISYNTAX (its
// line goes into the fault when one is given), ERR_MEM.
vcErrorCode ParseConfigText(char* text, vcOptionValues* values, vcExtraArgList* extra,
                            vcOptionFault* fault = nullptr);

// The configuration file that belongs to an applet: the last extension of
// the file part replaced by ".ini". Returns 0 when it does not fit.
int MakeConfigFileName(const char* appletPath, char* out, size_t size);
