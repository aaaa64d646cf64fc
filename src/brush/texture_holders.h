// Shapes, path layers and vector brushes filled with a brush keep only its
// id and tile it again each time they are drawn. A brush freed or replaced
// while they do stays for them under its automatic id (deferred), as it
// does for the layers that show it.
#pragma once

#include "core/runtime/object_registry.h"

struct vcBrush;

// Every holder that fills with the brush of the id fills with {0, brush}
// from now on; 1 when there was one.
int RepointTextureHolders(vcObjectId id, vcBrush* brush);
// 1 while a holder fills with the brush.
int IsBrushTextureHeld(const vcBrush* brush);
