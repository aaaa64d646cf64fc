/*
 * Holds the program-wide applet pointer and tests the version that applet was compiled with
 * against a required one.
 */
#include "core/applet_version.h"

#include <cstdio>

#include "core/applet.h"
#include "core/error_state.h"

namespace {

struct vcAppletVersionState {
    vcApplet* applet = nullptr;
};

vcAppletVersionState& VersionState() {
    static vcAppletVersionState state;
    return state;
}

}  // namespace

void SetProgramApplet(vcApplet* applet) { VersionState().applet = applet; }

vcApplet* GetProgramApplet() { return VersionState().applet; }

int CheckAppletVersion(int32_t major, int32_t minor) {
    const vcApplet* applet = VersionState().applet;
    if (!applet || !applet->versionCheck) return 1;
    if (applet->compiledMajor > major) return 1;
    // The minor number counts only when the majors agree: for a required 9.1, 10.0 and 9.1 pass
    // and 9.0 fails.
    if (applet->compiledMajor == major && applet->compiledMinor >= minor) return 1;
    char version[64];
    snprintf(version, sizeof version, "%d.%d", major, minor);
    SetErrorString(version);
    return 0;
}
