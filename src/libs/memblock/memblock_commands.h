// Command handlers of the memblock library: they read their arguments, call
// the cores of memblock.h and push results.
#pragma once

struct vcState;

// Creating and freeing blocks.
int CmdAllocMem(vcState* L);
int CmdAllocMemFromPointer(vcState* L);
int CmdAllocMemFromVirtualFile(vcState* L);
int CmdFreeMem(vcState* L);

// Typed access and the block's bytes.
int CmdGetMemPointer(vcState* L);
int CmdGetMemString(vcState* L);
int CmdPeek(vcState* L);
int CmdPoke(vcState* L);

// Bulk moves.
int CmdFillMem(vcState* L);
int CmdCopyMem(vcState* L);
int CmdReadMem(vcState* L);
int CmdWriteMem(vcState* L);
int CmdMemToTable(vcState* L);
int CmdTableToMem(vcState* L);
int CmdDumpMem(vcState* L);
