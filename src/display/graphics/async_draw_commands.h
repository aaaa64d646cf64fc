// Script commands that advance, finish or cancel an async draw.
#pragma once

struct vcState;

int CmdAsyncDrawFrame(vcState* L);
int CmdFinishAsyncDraw(vcState* L);
int CmdCancelAsyncDraw(vcState* L);
