/*
 * Holds one program-wide applet pointer and compares its compiler version with a required one.
 */
#include "core/applet/applet_version.h"

#include <cstdio>

#include "core/applet/applet.h"
#include "core/errors/error_state.h"

vcAppletVersionState* GetAppletVersionState() {
    static vcAppletVersionState state;
    return &state;
}

void SetVersionCheckApplet(const vcApplet* applet) {
    GetAppletVersionState()->applet = applet;
}

int CheckAppletVersion(int major, int minor) {
    const vcApplet* applet = GetAppletVersionState()->applet;
    if (!applet || !applet->versionCheck) return 1;
    // The minor number counts only between equal majors: for a required 5.2, both 5.3 and 6.0 pass
    // while 5.1 fails.
    if (applet->compiledMajor > major) return 1;
    if (applet->compiledMajor == major && applet->compiledMinor >= minor) return 1;
    char text[64];
    snprintf(text, sizeof(text), "%d.%d", major, minor);
    SetErrorString(text);
    return 0;
}
