// The two buffers a style table is read into (vertices, dashes or text;
// a font name). Each lives until the next SetLayerStyle call or until the
// layers library closes.
#pragma once

enum : int { STYLESCRATCH_POINTS = 0, STYLESCRATCH_NAME = 1 };

// The slot takes the block (AllocHostMem); what it held before is freed.
void KeepStyleScratch(int slot, void* block);
