// The moveobject library: MoveSprite, MoveLayer, MoveTextObject, MoveAnim
// and MoveBrush, and the motion-effect constants.
#pragma once

#include "core/errors/error_codes.h"

struct vcState;

vcErrorCode OpenMoveObjectLibrary(vcState* L);
