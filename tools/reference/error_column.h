// The error column of a reference line: "" or codes of the player's error
// table, written "1174, 1218".
#pragma once

// True when every entry of the column is a code of the error table.
bool IsValidErrorColumn(const char* errors);
