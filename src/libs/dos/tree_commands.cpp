// Rename, DeleteFile, CopyFile and MoveFile.
#include <cstring>
#include <string>

#include "core/errors/error_state.h"
#include "core/host/host_fileops.h"
#include "core/host/host_path.h"
#include "core/streams/dir_stream.h"
#include "core/streams/file_stream.h"
#include "core/streams/paths.h"
#include "core/streams/virtual_names.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "libs/dos/directories.h"
#include "libs/dos/dos_commands.h"
#include "libs/dos/file_tree.h"

namespace {

// Counts the terminator, so the longest target accepted has 511 characters.
constexpr size_t RENAME_SIZE = 512;

// An explicit nil counts as left out, so a script can skip a callback and still pass the arguments
// behind it.
bool Given(vcState* L, int index) { return GetStackTop(L) >= index && GetValueType(L, index) != VMT_NIL; }

// The callback and user value at these indices, and the pattern (an empty
// one counts as none) with its directory filter.
void ReadJob(vcState* L, vcTreeJob* job, int callback, int patternIndex) {
    // The job keeps stack indices for callback and user value, and a pointer into the pattern's
    // string, so the arguments must stay where they are until the job is done. A patternIndex of 0
    // means that the command takes no pattern.
    job->L = L;
    if (Given(L, callback)) {
        CheckFunction(L, callback);
        job->callback = callback;
    }
    if (Given(L, callback + 1)) job->userValue = callback + 1;
    if (patternIndex && Given(L, patternIndex)) {
        const char* pattern = CheckLString(L, patternIndex, nullptr);
        if (*pattern) job->pattern = pattern;
        job->filterDirectories = OptInteger(L, patternIndex + 1, 1) != 0;
    }
}

// An abort by the callback or the user is no failure.
vcErrorCode Finish(vcErrorCode err) { return err == ERR_USERABORT ? 0 : err; }

bool EndsInSeparator(const std::string& s) { return !s.empty() && (s.back() == '/' || s.back() == '\\'); }

}  // namespace

int CmdRename(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const char* oldName = CheckLString(L, 1, nullptr);
    const char* newName = CheckLString(L, 2, nullptr);
    if (!*oldName || !*newName || IsChunkFileName(oldName) || IsChunkFileName(newName)) return ERR_WRONGUSAGE;
    // The file stays in its directory: only the new name's file part counts.
    std::string oldDir, oldFile, newDir, newFile;
    SplitEntryPath(oldName, &oldDir, &oldFile);
    SplitEntryPath(newName, &newDir, &newFile);
    // Renaming Work/a.txt to Other/b.txt gives Work/b.txt; newDir is split off and then ignored.
    std::string target = oldDir.empty() ? newFile : JoinEntryPath(oldDir, newFile);
    if (target.size() >= RENAME_SIZE || !RenameHostFile(oldName, target.c_str())) return ERR_RENAME;
    return 0;
}

int CmdDeleteFile(vcState* L) {
    CheckArgCount(L, 1, 5, 0, 0);
    std::string name = CheckLString(L, 1, nullptr);
    vcTreeJob job;
    ReadJob(L, &job, 2, 4);
    if (name.empty() || IsChunkFileName(name.c_str())) return ERR_WRONGUSAGE;
    // Has to be noted before the separators are stripped: Work/ asks for the contents of Work
    // only, Work for the directory as well. The loop below stops at one character, so a bare /
    // stays.
    bool contentsOnly = EndsInSeparator(name);
    while (EndsInSeparator(name) && name.size() > 1) name.pop_back();
    vcEntryKind kind = GetEntryKind(name.c_str());
    // Deleting something that does not exist counts as done.
    if (kind == ENTRY_MISSING) return 0;
    if (kind != ENTRY_DIRECTORY && job.pattern) return ERR_NODIRPATTERN;
    std::string path;
    if (!GetEntryFullPath(name.c_str(), &path)) {
        SetErrorString(name.c_str());
        return ERR_LOCK2;
    }
    return Finish(DeleteEntry(&job, path, kind, contentsOnly));
}

int CmdCopyFile(vcState* L) {
    CheckArgCount(L, 2, 7, 0, 0);
    std::string source = CheckLString(L, 1, nullptr);
    const char* destination = CheckLString(L, 2, nullptr);
    std::string newName;
    // Only a real string is taken as the new name; a value of another type here is ignored.
    if (Given(L, 3) && GetValueType(L, 3) == VMT_STRING) newName = GetString(L, 3);
    vcTreeJob job;
    ReadJob(L, &job, 4, 6);
    if (source.empty() && !*destination) return ERR_WRONGUSAGE;
    if (job.pattern)
        while (EndsInSeparator(source) && source.size() > 1) source.pop_back();
    vcEntryKind kind = GetTargetKind(source.c_str());
    if (kind == ENTRY_MISSING) {
        // Only an adapter may know it: a directory it lists, or a file.
        vcDirStream* stream = OpenDirStream(source.c_str(), DIRSTREAM_READ | DIRSTREAM_ADAPTERS, nullptr);
        int scan;
        // If this does not make it a directory, kind stays ENTRY_MISSING and the file probe below
        // decides.
        if (stream && GetDirStreamNative(stream, &scan) == 0) kind = ENTRY_DIRECTORY;
        CloseDirStream(stream);
    }
    if (kind != ENTRY_DIRECTORY) {
        // Opened only to see whether it can be read, so that an unreadable source fails before any
        // destination directory is made.
        vcFileStream* probe = OpenFileStream(source.c_str(), FILESTREAM_READ | FILESTREAM_ADAPTERS, nullptr);
        if (!probe) {
            SetErrorString(source.c_str());
            return ERR_READFILE;
        }
        CloseFileStream(probe);
    }
    // A new name applies to a single file, not to a whole tree.
    if (kind == ENTRY_DIRECTORY && !newName.empty()) return ERR_WRONGUSAGE;
    if (kind != ENTRY_DIRECTORY && job.pattern) return ERR_NODIRPATTERN;
    vcFileIdentity sourceId;
    // Compares file identities rather than path text, so another spelling of the same directory is
    // recognised. An empty destination stands for the current directory.
    if (kind == ENTRY_DIRECTORY && GetFileIdentity(source.c_str(), &sourceId) &&
        IsInsideDirectory(*destination ? destination : ".", sourceId))
        return ERR_WRONGUSAGE;  // it would copy into its own copy
    // A missing destination directory is created, after the usage checks above, so that a call
    // refused by them leaves no new directories behind.
    if (*destination && GetTargetKind(destination) != ENTRY_DIRECTORY)
        if (vcErrorCode err = MakeDirectoryPath(destination)) return err;
    char full[1024];
    if (!GetFullPath(*destination ? destination : ".", full, sizeof full)) {
        SetErrorString(destination);
        return ERR_LOCK2;
    }
    std::string sourcePath = source;
    // A source that only an adapter knows has no host path to resolve, so it keeps the name the
    // script gave.
    if (GetTargetKind(source.c_str()) != ENTRY_MISSING) GetEntryFullPath(source.c_str(), &sourcePath);
    if (kind == ENTRY_DIRECTORY) return Finish(CopyDirectoryTree(&job, sourcePath, full));
    std::string name = newName.empty() ? GetFileDisplayName(source.c_str()) : newName;
    return Finish(CopyOneFile(&job, sourcePath, full, name));
}

int CmdMoveFile(vcState* L) {
    CheckArgCount(L, 2, 4, 0, 0);
    std::string source = CheckLString(L, 1, nullptr);
    std::string destination = CheckLString(L, 2, nullptr);
    vcTreeJob job;
    ReadJob(L, &job, 3, 0);
    if (source.empty() || destination.empty()) return ERR_WRONGUSAGE;
    // The destination is the new entry itself, not a directory to move into as in CmdCopyFile, so
    // it must not exist yet.
    if (GetEntryKind(destination.c_str()) != ENTRY_MISSING) return ERR_WRONGUSAGE;
    vcEntryKind kind = GetEntryKind(source.c_str());
    if (kind == ENTRY_MISSING) {
        SetErrorString(source.c_str());
        return ERR_READFILE;
    }
    if (IsMountPoint(source.c_str())) return ERR_WRONGUSAGE;
    std::string dir, file;
    SplitEntryPath(destination, &dir, &file);
    char full[1024];
    // Only the parent can be resolved, because the destination does not exist. It must already be
    // a directory; unlike CmdCopyFile, nothing is created for it.
    if (GetTargetKind(dir.empty() ? "." : dir.c_str()) != ENTRY_DIRECTORY ||
        !GetFullPath(dir.empty() ? "." : dir.c_str(), full, sizeof full)) {
        SetErrorString(dir.c_str());
        return ERR_LOCK2;
    }
    std::string target = JoinEntryPath(full, file);
    vcFileIdentity sourceId;
    // A directory cannot be moved to a place inside itself.
    if (kind == ENTRY_DIRECTORY && GetFileIdentity(source.c_str(), &sourceId) && IsInsideDirectory(full, sourceId))
        return ERR_WRONGUSAGE;
    std::string sourcePath;
    if (!GetEntryFullPath(source.c_str(), &sourcePath)) return ERR_MOVEFILE;
    vcErrorCode err = MoveHostFile(sourcePath.c_str(), target.c_str());
    // ERR_WRONGUSAGE from MoveHostFile is the cue for the slower way and not an error for the
    // script; any other code, including 0 for success, is final. The job is used only from here
    // on, so a move that MoveHostFile completes never calls the script's callback.
    if (err != ERR_WRONGUSAGE) return err;
    return Finish(MoveAcrossDevices(&job, sourcePath, kind, target));
}
