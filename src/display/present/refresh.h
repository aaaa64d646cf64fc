// Bringing a display's window up to date from its picture: after an
// Expose, a finished move, opening or rebuilding, attribute changes and
// the end of a refresh bracket.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcDisplay;
struct vcState;

// Sees every refresh before it runs (tests of the callers).
using vcRefreshSpyFn = void (*)(vcDisplay* display, int32_t flags);
struct vcRefreshState {
    vcRefreshSpyFn spy = nullptr;
};
vcRefreshState* GetRefreshState();

// Fills the bands around a scaled picture, composes the shown picture into
// the composition buffer and presents it whole (flags | 0x2009; 2 from
// adapter requests and expose events, 128 after opening). A display
// without a picture shows nothing; a double-buffered one shows its last
// flipped frame.
vcErrorCode RefreshDisplay(vcState* L, vcDisplay* display, int32_t flags);
// Carries out what other threads queued for the displays (their video
// frames): the event pass calls it once a pass.
vcErrorCode RefreshAllDisplays(vcState* L);
