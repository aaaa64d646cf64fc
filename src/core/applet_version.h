// The one test for features that need an applet compiled by a given
// version of Vellacort or a later one.
#pragma once

#include <cstdint>

struct vcApplet;

// The program-wide applet descriptor (null before start-up makes one).
void SetProgramApplet(vcApplet* applet);
vcApplet* GetProgramApplet();

// 1 when no applet body is being read yet (or there is no applet) or the
// applet was compiled by major.minor or later; otherwise "major.minor" goes
// into the message buffer (for 1566's %s) and the result is 0.
int CheckAppletVersion(int32_t major, int32_t minor);
