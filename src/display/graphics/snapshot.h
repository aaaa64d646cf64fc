// SaveSnapshot: the window with its frame, the display's picture or the
// whole monitor, saved as a picture file.
#pragma once

#include <cstdint>

struct vcState;

enum : int32_t { SNAPWINDOW = 0, SNAPDISPLAY = 1, SNAPDESKTOP = 2 };

int CmdSaveSnapshot(vcState* L);
