/*
 * Deletes, copies and moves files and directory trees one entry at a time, asking or informing the
 * script's callback on the way. A vcTreeJob goes through all the calls and carries the callback,
 * the pattern and the state of the walk. A move is a copy with job->moving set: a file is deleted
 * once its copy has succeeded, a directory once its contents are gone. An entry that is skipped
 * counts as success and the walk goes on, while the first error or abort ends it and is handed up
 * unchanged; work done by then is not undone.
 */
#include "libs/dos/file_tree.h"

#include <ctime>
#include <functional>

#include "core/errors/error_state.h"
#include "core/host/host_fileops.h"
#include "core/runtime/memory.h"
#include "core/runtime/runtime_attrs.h"
#include "core/runtime/table_fields.h"
#include "core/streams/dir_stream.h"
#include "core/streams/file_stream.h"
#include "core/vm/api.h"
#include "core/vm/interp.h"
#include "libs/dos/directories.h"
#include "libs/dos/wildcard.h"

namespace {

constexpr size_t COPY_BLOCK = 16384;

// Action codes of the callback tables.
enum : int32_t {
    // The sets overlap, so a number has a meaning only within its command: 1 is the overwrite
    // prompt of a copy, the progress of a move and the unprotect prompt of a deletion.
    COPYFILE_STATUS = 0,
    COPYFILE_OVERWRITE = 1,
    COPYFILE_UNPROTECT = 2,
    MOVEFILE_UNPROTECT = 0,
    MOVEFILE_COPY = 1,
    MOVEFILE_DELETE = 2,
    DELETEFILE_STATUS = 0,
    DELETEFILE_UNPROTECT = 1,
};

// The kind decides how an answer is read: 1 means yes to a prompt but abort to a progress call.
enum CallKind { CALL_PROMPT, CALL_PROGRESS };

// Calls the script's callback with a table that `fill` completes. A prompt
// answers *yes; -1 to a prompt or 1 to a progress call aborts, and so does
// a quit request of the player. 0, ERR_USERABORT or the callback's error.
vcErrorCode CallBack(vcTreeJob* job, CallKind kind, int32_t action, const std::function<void()>& fill,
                     bool* yes = nullptr) {
    // Set ahead of the callback test, so without a callback a prompt counts as yes. Code that must
    // leave protected entries alone in that case tests job->callback itself.
    if (yes) *yes = true;
    if (!job->callback) return 0;
    vcState* L = job->L;
    PushValue(L, job->callback);
    NewTable(L);
    SetTableFieldInt(L, "action", action);
    // The new table is on top of the stack while fill runs, and fill must leave it there for the
    // steps that follow.
    fill();
    if (job->userValue) {
        PushString(L, "userdata");
        PushValue(L, job->userValue);
        SetTable(L, -3);
    }
    SetRuntimeAttrs(nullptr, RTATTR_CALLBACKDEPTH, 1u, 0u);
    vcErrorCode err = ProtectedCall(L, 1, 1, 0);
    // Stands before the error test, so that it also runs when the callback has failed.
    SetRuntimeAttrs(nullptr, RTATTR_CALLBACKDEPTH, 0u, 0u);
    if (err) return err;
    // An answer that does not pass as a number counts as 0. A callback that returns nothing thus
    // says no to a prompt and lets a progress call go on.
    double answer = GetValueType(L, -1) == VMT_NUMBER || IsNumber(L, -1) ? GetNumber(L, -1) : 0;
    SetStackTop(L, -2);
    if (kind == CALL_PROMPT) {
        if (answer == -1) return ERR_USERABORT;
        if (yes) *yes = answer != 0;
    } else if (answer == 1) {
        return ERR_USERABORT;
    }
    return IsQuitRequested() ? ERR_USERABORT : 0;
}

void SetPathField(vcState* L, const char* field, const std::string& path) {
    SetTableFieldString(L, field, path.c_str());
}

// One file or empty directory: the pattern test on `name` (when given),
// the unprotect prompt (without a callback a protected entry is skipped),
// the status call and the deletion.
vcErrorCode DeleteOneEntry(vcTreeJob* job, const std::string& path, const char* name) {
    // Callers pass a null name for an entry the pattern must not judge, or one it has already let
    // through.
    if (job->pattern && name && !MatchPatternList(job->pattern, name)) return 0;
    vcState* L = job->L;
    auto file = [&] { SetPathField(L, "file", path); };
    if (IsWriteProtected(path.c_str())) {
        if (!job->callback) return 0;
        bool yes;
        int32_t action = job->moving ? MOVEFILE_UNPROTECT : DELETEFILE_UNPROTECT;
        if (vcErrorCode err = CallBack(job, CALL_PROMPT, action, file, &yes)) return err;
        if (!yes) return 0;
        SetHostFileProtection(path.c_str(), FILEATTR_NORMAL);
    }
    int32_t status = job->moving ? MOVEFILE_DELETE : DELETEFILE_STATUS;
    // The call comes before the deletion, so an abort here still keeps the entry.
    if (vcErrorCode err = CallBack(job, CALL_PROGRESS, status, file)) return err;
    return DeleteHostFile(path.c_str()) ? 0 : ERR_DELETEFILE;
}

// The contents of a directory, depth first; links are removed as links and
// never entered.
vcErrorCode DeleteDirectoryTree(vcTreeJob* job, const std::string& path) {
    std::vector<vcTreeEntry> entries;
    // The list is complete before the first deletion, so removing entries cannot disturb the
    // reading of the directory.
    if (vcErrorCode err = ListDirectory(path.c_str(), &entries)) return err;
    for (const vcTreeEntry& e : entries) {
        std::string child = JoinEntryPath(path, e.name);
        if (e.kind != ENTRY_DIRECTORY) {
            if (vcErrorCode err = DeleteOneEntry(job, child, e.name.c_str())) return err;
            continue;
        }
        // Without filterDirectories a directory is entered whatever its name, but its own removal
        // below is still tested. With the pattern *.txt, sub/a.txt is deleted and sub stays.
        if (job->pattern && job->filterDirectories && !MatchPatternList(job->pattern, e.name.c_str())) continue;
        if (vcErrorCode err = DeleteDirectoryTree(job, child)) return err;
        if (vcErrorCode err = DeleteOneEntry(job, child, e.name.c_str())) return err;
    }
    return 0;
}

// Dates and protection of the source onto the copy.
void CopyFileAttributes(const vcFileInfo& info, const std::string& destination) {
    time_t times[2] = {static_cast<time_t>(info.accessTime), static_cast<time_t>(info.modifyTime)};
    SetHostFileDate(destination.c_str(), times);
    SetHostFileProtection(destination.c_str(), info.protection);
    if (info.comment[0]) SetHostFileComment(destination.c_str(), info.comment);
}

// Closes the source on every way out of CopyBytes. The destination is not held like this, because
// FinishFileStream must end it together with the result of the copy.
struct StreamCloser {
    vcFileStream* stream = nullptr;
    ~StreamCloser() { CloseFileStream(stream); }
};

// The source is opened before the destination, so a source that cannot be read leaves the
// destination untouched. Data then moves in blocks of COPY_BLOCK bytes with a progress call after
// each: 40000 bytes are reported as 16384, 32768 and 40000. An empty file gets no progress call.
vcErrorCode CopyBytes(vcTreeJob* job, const std::string& source, const std::string& destination) {
    auto* buffer = static_cast<char*>(AllocHostMem(COPY_BLOCK, 0));
    if (!buffer) return ERR_MEM;
    struct Freer {
        char* p;
        ~Freer() { FreeHostMem(p); }
    } freer{buffer};
    StreamCloser in;
    in.stream = OpenFileStream(source.c_str(), FILESTREAM_READ | FILESTREAM_ADAPTERS, nullptr);
    if (!in.stream) {
        SetErrorString(source.c_str());
        return ERR_READFILE;
    }
    vcFileInfo info;
    // A failed examination does not stop the copy; it only means that no attributes are carried
    // over.
    bool examined = ExamineFileStream(in.stream, &info) != 0;
    int64_t size = GetFileStreamSize(in.stream);
    vcFileStream* out = OpenFileStream(destination.c_str(), FILESTREAM_WRITE | FILESTREAM_REPLACE, nullptr);
    if (!out) {
        SetErrorString(destination.c_str());
        return ERR_WRITEFILE;
    }
    vcErrorCode err = 0;
    int64_t copied = 0;
    vcState* L = job->L;
    int32_t action = job->moving ? MOVEFILE_COPY : COPYFILE_STATUS;
    for (;;) {
        size_t got;
        // Leaves the loop with err set when the read failed, and with err 0 and got 0 when no data
        // is left.
        if ((err = ReadWholeFileBlock(in.stream, buffer, COPY_BLOCK, &got)) || got == 0) break;
        if (WriteFileStream(out, buffer, got) != got) {
            err = ERR_WRITE;
            break;
        }
        copied += static_cast<int64_t>(got);
        // Once the end is seen the copy's size is known, whatever the file
        // told (sysfs tells a page, /proc nothing).
        const bool ended = got < COPY_BLOCK && IsFileStreamAtEnd(in.stream);
        // A file that tells 4096 bytes but ends after 20 is reported with copied and filesize both
        // 20, so a progress display still reaches its full length.
        err = CallBack(job, CALL_PROGRESS, action, [&] {
            SetPathField(L, "source", source);
            SetPathField(L, "destination", destination);
            SetTableFieldNumber(L, "copied", static_cast<double>(copied));
            SetTableFieldNumber(L, "filesize", static_cast<double>(ended ? copied : size));
        });
        if (err) break;
    }
    // Complete at the size the file told or at the end it gave: a short
    // read anywhere else is a failing file.
    if (!err && copied != size && !IsFileStreamAtEnd(in.stream)) err = ERR_READ;
    // A copy that fails, also by an abort, leaves the destination as it was.
    if ((err = FinishFileStream(out, err))) return err;
    // Comes after the destination is finished, since later writes would change its modification
    // date again.
    if (examined) CopyFileAttributes(info, destination);
    return 0;
}

// A directory of the copy's destination side: made when missing and
// remembered, so that the walk never enters it as a source.
vcErrorCode MakeDestinationDir(vcTreeJob* job, const std::string& path) {
    if (GetTargetKind(path.c_str()) != ENTRY_DIRECTORY) {
        if (vcErrorCode err = MakeDirectoryPath(path.c_str())) return err;
    }
    // A directory that was there before is remembered as well, not just one made here.
    vcFileIdentity id;
    if (GetFileIdentity(path.c_str(), &id)) job->made.push_back(id);
    return 0;
}

// Compares identities rather than paths, so a directory is recognised under whatever path or link
// it was reached.
bool Contains(const std::vector<vcFileIdentity>& list, const vcFileIdentity& id) {
    for (const vcFileIdentity& e : list)
        if (e == id) return true;
    return false;
}

}  // namespace

vcErrorCode DeleteEntry(vcTreeJob* job, const std::string& path, vcEntryKind kind, bool contentsOnly) {
    // The null name keeps the pattern away from the entry the caller chose; it applies only to
    // what lies inside a directory.
    if (kind != ENTRY_DIRECTORY) return DeleteOneEntry(job, path, nullptr);
    if (vcErrorCode err = DeleteDirectoryTree(job, path)) return err;
    // With a pattern the directory itself stays, as entries that did not match may still be in it.
    if (contentsOnly || job->pattern) return 0;
    return DeleteOneEntry(job, path, nullptr);
}

// An existing destination must pass several tests before CopyBytes may replace it: it is not the
// source itself, the overwrite prompt is answered with yes, and write protection may be lifted.
// Without a callback an unprotected file is overwritten and a protected one is skipped.
vcErrorCode CopyOneFile(vcTreeJob* job, const std::string& source, const std::string& destinationDir,
                        const std::string& name) {
    std::string destination = JoinEntryPath(destinationDir, name);
    vcState* L = job->L;
    if (GetEntryKind(destination.c_str()) != ENTRY_MISSING) {
        vcFileIdentity from, to;
        if (GetFileIdentity(source.c_str(), &from) && GetFileIdentity(destination.c_str(), &to) && from == to) {
            // Opening it for writing would empty the source.
            SetErrorString(destination.c_str());
            return ERR_WRITEFILE;
        }
        bool yes = true;
        if (vcErrorCode err = CallBack(job, CALL_PROMPT, COPYFILE_OVERWRITE, [&] {
                SetPathField(L, "source", source);
                SetPathField(L, "destination", destination);
            }, &yes))
            return err;
        // Returning here also skips the deletion at the end, so a move keeps a source that was not
        // copied.
        if (!yes) return 0;
        if (IsWriteProtected(destination.c_str())) {
            if (!job->callback) return 0;
            if (vcErrorCode err = CallBack(job, CALL_PROMPT, COPYFILE_UNPROTECT,
                                           [&] { SetPathField(L, "destination", destination); }, &yes))
                return err;
            if (!yes) return 0;
            SetHostFileProtection(destination.c_str(), FILEATTR_NORMAL);
        }
    }
    if (vcErrorCode err = CopyBytes(job, source, destination)) return err;
    return job->moving ? DeleteOneEntry(job, source, nullptr) : 0;
}

// Copies depth first. walkPath holds the directories between the start and the current one, so two
// links side by side to the same directory are both followed, while a link to a parent is refused.
// Copying d into d/new ends with ERR_WRONGUSAGE when the walk meets new, which is in job->made.
vcErrorCode CopyDirectoryTree(vcTreeJob* job, const std::string& source, const std::string& destination) {
    vcFileIdentity id;
    bool known = GetFileIdentity(source.c_str(), &id);
    // A link back up the walk, or into what the copy made, never ends.
    if (known && (Contains(job->walkPath, id) || Contains(job->made, id))) return ERR_WRONGUSAGE;
    if (vcErrorCode err = MakeDestinationDir(job, destination)) return err;
    std::vector<vcTreeEntry> entries;
    if (vcErrorCode err = ListDirectory(source.c_str(), &entries)) return err;
    // Pushed only after the last early return, so that the pop behind the loop always matches it,
    // also after an error.
    if (known) job->walkPath.push_back(id);
    vcErrorCode err = 0;
    for (const vcTreeEntry& e : entries) {
        std::string from = JoinEntryPath(source, e.name);
        vcEntryKind kind = e.kind;
        if (kind == ENTRY_LINK) {
            if (job->moving) {
                // A move keeps links as links; what they lead to stays.
                if (!CopySymbolicLink(from.c_str(), JoinEntryPath(destination, e.name).c_str())) {
                    SetErrorString(JoinEntryPath(destination, e.name).c_str());
                    err = ERR_WRITEFILE;
                } else {
                    err = DeleteOneEntry(job, from, nullptr);
                }
                if (err) break;
                continue;
            }
            // A plain copy follows the link and copies what it leads to. When that is neither a
            // file nor a directory, the entry is passed over without an error.
            kind = GetTargetKind(from.c_str());
        }
        if (kind == ENTRY_DIRECTORY) {
            if (job->pattern && job->filterDirectories && !MatchPatternList(job->pattern, e.name.c_str())) continue;
            err = CopyDirectoryTree(job, from, JoinEntryPath(destination, e.name));
            // The contents have been moved by now, so the source directory itself can go.
            if (!err && job->moving) err = DeleteOneEntry(job, from, nullptr);
        } else if (kind == ENTRY_FILE) {
            if (job->pattern && !MatchPatternList(job->pattern, e.name.c_str())) continue;
            err = CopyOneFile(job, from, destination, e.name);
        }
        if (err) break;
    }
    if (known) job->walkPath.pop_back();
    if (err) return err;
    // Attributes come last because adding entries changes a directory's dates, and a protected
    // directory might not accept them. If the source cannot be opened here, the copy still counts
    // as done.
    vcFileInfo info{};
    vcDirStream* stream = OpenDirStream(source.c_str(), DIRSTREAM_READ | DIRSTREAM_ADAPTERS, nullptr);
    if (stream && ExamineDirStream(stream, &info) == 0) CopyFileAttributes(info, destination);
    CloseDirStream(stream);
    return 0;
}

vcErrorCode MoveAcrossDevices(vcTreeJob* job, const std::string& source, vcEntryKind kind,
                              const std::string& destination) {
    // From here on the copying functions delete each source they have copied and send the progress
    // codes of a move. The flag stays set in the job after the return.
    job->moving = true;
    if (kind == ENTRY_LINK) {
        if (!CopySymbolicLink(source.c_str(), destination.c_str())) {
            SetErrorString(destination.c_str());
            return ERR_WRITEFILE;
        }
        return DeleteOneEntry(job, source, nullptr);
    }
    if (kind != ENTRY_DIRECTORY) {
        std::string dir, name;
        // CopyOneFile joins directory and name itself, so the full destination path is taken apart
        // for it.
        SplitEntryPath(destination, &dir, &name);
        return CopyOneFile(job, source, dir, name);
    }
    if (vcErrorCode err = CopyDirectoryTree(job, source, destination)) return err;
    // CopyDirectoryTree removes what is inside the source but not the top directory, which goes
    // here.
    return DeleteOneEntry(job, source, nullptr);
}
