// The start-up record: one per run, passed to every start-up step and to
// shutdown, published to scripts as the registry entry "clargs".
#pragma once

#include <cstdint>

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

struct vcStartup {
    uint32_t isApplet;
    char appletPath[1024];
    char programPath[1024];
    char appletArgument[1024];  // the applet name as it stood on the command line
    uint32_t quiet;
    uint32_t noSound;
    char errorText[2048];
    vcExtraArgList extraArgs;  // options the table does not hold
    uint32_t lockDisplayOptions;
    uint32_t allDisplays;
    uint32_t numChannels;
    uint32_t forceSound;
    int64_t linkedDataOffset;  // applet start in appletPath (0 for an applet file)
    // A second line of the final error report: the option, argument or
    // configuration line a start-up error is blamed on; empty for none.
    char errorDetail[512];
    // The same line for the MONITOR option as it was given, for a monitor
    // the X server turns out not to have when the display is made; empty
    // when the option was not given.
    char monitorOption[512];
};
