// Files this run created that shutdown deletes (unpacked applets, files
// plugins ask for).
#pragma once

struct vcTempFileNode {
    vcTempFileNode* next;
    char name[1];  // the name and its zero follow the node
};

struct vcTempFileState {
    vcTempFileNode* tempFileList;
};

vcTempFileState* GetTempFileState();
// Appends a copy of the name; 1, or 0 when memory is short.
int AddTempFileName(const char* name);
// Deletes every listed file and empties the list.
void DeleteTempFiles();
