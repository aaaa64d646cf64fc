// The displays' side of the platform's waits: the event pump, the blocking
// wait and the shared interval for timed sleeps and connects, and the
// parent window and event service for modal dialogs. X11Init installs
// them.
#pragma once

void InstallLoopHooks();
