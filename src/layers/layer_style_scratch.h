// The two buffers a style table is read into (vertices, dashes or text;
// a font name), kept in the layer library's work slots. Each lives until
// the next SetLayerStyle call, since the rebuilt layer's display routine
// reads them during the call, or until the library's state is freed
// (FreeLayerGlobals).
#pragma once

enum : int { STYLESCRATCH_POINTS = 0, STYLESCRATCH_NAME = 1 };

// The slot takes the block (AllocHostMem); what it held before is freed.
void KeepStyleScratch(int slot, void* block);
// Frees what the slots hold (at the start of each SetLayerStyle call).
void FreeLayerStyleScratch();
