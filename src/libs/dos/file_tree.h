// Copying, moving and deleting files and directory trees, with an optional
// pattern filter and a script callback for prompts and progress.
#pragma once

#include <string>
#include <vector>

#include "core/errors/error_codes.h"
#include "libs/dos/tree_walk.h"

struct vcState;

// One command's settings. The callback and user value are stack indices
// (0: none).
struct vcTreeJob {
    vcState* L = nullptr;
    int callback = 0;
    int userValue = 0;
    const char* pattern = nullptr;  // pattern list, or null
    bool filterDirectories = true;
    bool moving = false;            // MoveFile's action codes; sources are deleted
    // Directories a copy walk stands in or made: entering one again is a
    // loop.
    std::vector<vcFileIdentity> walkPath;
    std::vector<vcFileIdentity> made;
};

// The commands' cores. Paths are full paths. ERR_USERABORT is an abort,
// which the commands turn into success.
vcErrorCode DeleteEntry(vcTreeJob* job, const std::string& path, vcEntryKind kind, bool contentsOnly);
vcErrorCode CopyOneFile(vcTreeJob* job, const std::string& source, const std::string& destinationDir,
                        const std::string& name);
vcErrorCode CopyDirectoryTree(vcTreeJob* job, const std::string& source, const std::string& destination);
// Moves what MoveHostFile cannot (another device): copies, then deletes the
// source. `kind` is what the source name itself is.
vcErrorCode MoveAcrossDevices(vcTreeJob* job, const std::string& source, vcEntryKind kind,
                              const std::string& destination);
