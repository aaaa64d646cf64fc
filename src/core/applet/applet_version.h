// The one test of the version of the compiler that made the applet. The
// descriptor is the program-wide applet once the start-up has set it; no
// descriptor, or one whose body is not being read yet, passes every check.
#pragma once

struct vcApplet;

// 1 when the applet was compiled by major.minor or later (or no check is
// made yet); else "%d.%d" of the required version goes into the message
// buffer and the result is 0 (callers report ERR_OLDAPPLET).
int CheckAppletVersion(int major, int minor);

struct vcAppletVersionState {
    const vcApplet* applet;
};
vcAppletVersionState* GetAppletVersionState();
void SetVersionCheckApplet(const vcApplet* applet);
