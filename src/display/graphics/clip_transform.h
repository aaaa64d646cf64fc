// Transformed copies of clip regions for layers that are scaled, turned or
// shown at display scale. A copy is in no list (transformed = 1) and
// belongs to the placement that holds it.
#pragma once

struct vcClipRegion;
struct vcDisplay;

// The region under shapeMatrix (its shape, or its rectangle turned about
// (anchorX, anchorY) x size), placed by boundsMatrix. useDisplayScale
// replaces both matrices by the display's scale; scalePosition (without
// it) scales the new position by the display's ratios. Null when memory
// runs out.
vcClipRegion* TransformClipRegion(const vcClipRegion* region, const double shapeMatrix[4],
                                  const double boundsMatrix[4], int scalePosition, int useDisplayScale,
                                  double anchorX, double anchorY, const vcDisplay* display);
// Frees a region record with its shape (for transformed copies).
void FreeClipRegionRecord(vcClipRegion* region);
