// The abort flag quitRequested: every running script function returns
// without error at its next instruction. The interpreter keeps it in its
// trap word; End, a closed window, a termination signal and the event
// passes set it.
#pragma once

void SetQuitRequested(int on);
int IsQuitRequested();
