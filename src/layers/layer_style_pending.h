// Stand-ins for services of the layer library that are being written
// beside the style engine; each goes when its own form lands.
#pragma once

#include "core/errors/error_codes.h"

struct vcRectList;
struct vcState;

vcErrorCode PendingLayerStyleGuard(vcState* L);
vcRectList* PendingLayerStyleDirtyList();
