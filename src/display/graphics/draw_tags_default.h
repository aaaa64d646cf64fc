// SetDrawTagsDefault: the defaults every options table of a drawing
// command starts from.
#pragma once

struct vcState;

// SetDrawTagsDefault(table): the table read into copies of the defaults;
// on success the copies become the defaults, without a layer name.
int CmdSetDrawTagsDefault(vcState* L);
