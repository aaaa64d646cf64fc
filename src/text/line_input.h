// InKeyStr: a line typed into the current display. The characters echo at
// the text cursor as layers of their own (stars in password mode), an
// optional edit cursor box moves with the arrow keys, Backspace and Del
// take characters out, Ctrl+V pastes; Enter prints the text once where the
// input began.
#pragma once

struct vcState;

int CmdInKeyStr(vcState* L);
