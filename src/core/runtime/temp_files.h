// Files this run created that shutdown deletes (unpacked applets, files
// plugins ask for, the dos library's temporary files and copies of linked
// programs).
#pragma once

#include <cstdint>

// Who registered a file: the dos library deletes its own with its objects.
enum : uint32_t {
    TEMPFILE_RUNTIME = 0,
    TEMPFILE_DOS = 1,
};

struct vcTempFileNode {
    vcTempFileNode* next;
    const char* source;  // the linked file copied there, or null; in the node
    uint32_t owner;      // TEMPFILE_*
    char name[1];        // the name and its zero follow the node
};

struct vcTempFileState {
    vcTempFileNode* tempFileList;
};

vcTempFileState* GetTempFileState();
// Appends a copy of the name; 1, or 0 when memory is short.
int AddTempFileName(const char* name);
// The same with the name of the file copied there (or null) and the owner.
int AddTempFileEntry(const char* name, const char* source, uint32_t owner);
// The temporary file that holds a copy of the source, or null.
const char* FindTempFileBySource(const char* source);
// Deletes every listed file and empties the list.
void DeleteTempFiles();
// Deletes the files of one owner, in the order they were listed.
void DeleteTempFilesOf(uint32_t owner);
