// Brushes loaded from picture files.
#pragma once

struct vcState;

// LoadBrush(id, file[, colour key | options[, two loader words]]).
int CmdLoadBrush(vcState* L);
