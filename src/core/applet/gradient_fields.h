// A gradient as fields of an options table.
#pragma once

struct vcGradient;
struct vcState;

// Writes the gradient into the table on the stack top as prefix + "style",
// "startcolor", "endcolor", "angle", "centerx", "centery", "balance",
// "border" and, with stops, "colors" = {colour 1, position 1, ...} from 0.
void SetGradientFields(vcState* L, const char* prefix, const vcGradient* gradient);
