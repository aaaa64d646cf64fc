// The replayer's steps below the render loop: ticks, rows and moving on.
#pragma once

#include "media/audio/module_player.h"

// One tick: reads a row when the last one has run its ticks (unless a
// pattern delay is pending), then runs the per-tick effects. Only a player
// that `renders` output inverts sample bytes (EFx), so that a player kept in
// step by null renders leaves the shared module data alone.
void ProcessModuleTick(vcModulePlayer* player, bool renders);

// Reads the row at the song position and row into the channels.
void ReadModuleRow(vcModulePlayer* player, bool renders);

// After a row: the next row and song position, with B, D and E6 applied and
// the song wrapping to position 0 at its end.
void MoveModuleOn(vcModulePlayer* player);
