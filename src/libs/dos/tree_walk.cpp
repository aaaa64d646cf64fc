/*
 * Answers what the tree walks ask about host names: the kind, identity and write bit of an entry,
 * the contents of a directory, and the parts of a path. Names that go straight to a system call
 * are first converted through SystemName, whose empty text counts as failure. Calls built on lstat
 * see a link itself, those built on stat see its target. Listing tries the host directory first
 * and turns to the directory streams when that cannot be opened.
 */
#include "libs/dos/tree_walk.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "core/errors/error_state.h"
#include "core/host/host_encoding.h"
#include "core/host/host_path.h"
#include "core/runtime/memory.h"
#include "core/streams/dir_stream.h"

namespace {

// The system's form of a name; empty when it does not fit.
struct SystemName {
    char text[VC_HOST_PATH_SIZE];
    explicit SystemName(const char* name) {
        if (!ConvertPathToHost(name, text, sizeof text, 1)) text[0] = '\0';
    }
};

vcEntryKind KindOfMode(mode_t mode) {
    if (S_ISLNK(mode)) return ENTRY_LINK;
    if (S_ISDIR(mode)) return ENTRY_DIRECTORY;
    if (S_ISREG(mode)) return ENTRY_FILE;
    return ENTRY_OTHER;
}

std::string FromSystem(const char* name) {
    if (!HostNamesNeedConversion()) return name;
    char* back = NameFromSystem(name);
    std::string text = back ? back : "";
    FreeHostMem(back);
    return text;
}

// Streams report only a directory flag, so entries listed this way are ENTRY_DIRECTORY or
// ENTRY_FILE, never ENTRY_LINK.
vcErrorCode ListWithStream(const char* path, std::vector<vcTreeEntry>* out) {
    vcDirStream* stream = OpenDirStream(path, DIRSTREAM_READ | DIRSTREAM_ADAPTERS, nullptr);
    int scan = 0;
    if (!stream || GetDirStreamNative(stream, &scan) != 0) {
        CloseDirStream(stream);
        SetErrorString(path);
        return ERR_LOCK2;
    }
    const char* name;
    uint32_t isDirectory;
    while (NextDirStreamEntry(stream, scan, &name, &isDirectory, nullptr))
        out->push_back({name, isDirectory ? ENTRY_DIRECTORY : ENTRY_FILE});
    CloseDirStream(stream);
    return 0;
}

}  // namespace

vcEntryKind GetEntryKind(const char* path) {
    SystemName system(path);
    struct stat st;
    // A failing lstat, for whatever reason, also ends as ENTRY_MISSING.
    if (!system.text[0] || lstat(system.text, &st) != 0) return ENTRY_MISSING;
    return KindOfMode(st.st_mode);
}

vcEntryKind GetTargetKind(const char* path) {
    SystemName system(path);
    struct stat st;
    if (!system.text[0] || stat(system.text, &st) != 0) return ENTRY_MISSING;
    return KindOfMode(st.st_mode);
}

bool GetFileIdentity(const char* path, vcFileIdentity* out) {
    SystemName system(path);
    struct stat st;
    if (!system.text[0] || stat(system.text, &st) != 0) return false;
    *out = {st.st_dev, st.st_ino};
    return true;
}

bool IsWriteProtected(const char* path) {
    SystemName system(path);
    struct stat st;
    // A name that cannot be examined counts as writable, just as a link does.
    if (!system.text[0] || lstat(system.text, &st) != 0 || S_ISLNK(st.st_mode)) return false;
    return (st.st_mode & S_IWUSR) == 0;
}

vcErrorCode ListDirectory(const char* path, std::vector<vcTreeEntry>* out) {
    out->clear();
    SystemName system(path[0] ? path : ".");
    DIR* dir = system.text[0] ? opendir(system.text) : nullptr;
    // The fallback gets the caller's path, not the converted one, and it also sets the error when
    // both ways fail.
    if (!dir) return ListWithStream(path, out);
    std::string base = system.text;
    while (struct dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        // The child name is built from the system's bytes, so lstat needs no conversion; only the
        // stored name is converted back.
        std::string child = base + "/" + entry->d_name;
        struct stat st;
        if (lstat(child.c_str(), &st) != 0) continue;  // gone meanwhile
        out->push_back({FromSystem(entry->d_name), KindOfMode(st.st_mode)});
    }
    closedir(dir);
    return 0;
}

bool GetEntryFullPath(const char* name, std::string* out) {
    std::string text = name;
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    // With trailing separators gone, "docs/link/" splits into "docs" and "link", so the link keeps
    // its own name.
    std::string dir, file;
    SplitEntryPath(text, &dir, &file);
    char full[VC_HOST_PATH_SIZE];
    // These names have no file part that could be kept, so the whole name is resolved.
    if (file.empty() || file == "." || file == "..") {
        if (!GetFullPath(text.c_str(), full, sizeof full)) return false;
        *out = full;
        return true;
    }
    if (!GetFullPath(dir.empty() ? "." : dir.c_str(), full, sizeof full)) return false;
    *out = JoinEntryPath(full, file);
    return out->size() < VC_HOST_NAME_SIZE;
}

void SplitEntryPath(const std::string& name, std::string* dir, std::string* file) {
    size_t slash = name.find_last_of("/\\");
    if (slash == std::string::npos) {
        dir->clear();
        *file = name;
        return;
    }
    *dir = slash == 0 ? name.substr(0, 1) : name.substr(0, slash);
    *file = name.substr(slash + 1);
}

std::string JoinEntryPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    char last = dir.back();
    return last == '/' || last == '\\' ? dir + name : dir + "/" + name;
}

bool IsInsideDirectory(const char* inner, const vcFileIdentity& outer) {
    char full[VC_HOST_PATH_SIZE];
    if (!GetFullPath(inner, full, sizeof full)) return false;
    std::string path = full;
    // Climbs one level per round: "/a/b", "/a", then "/", which is still compared before the loop
    // gives up. Levels that do not exist have no identity and are passed over, so inner may be a
    // target not made yet.
    for (;;) {
        vcFileIdentity id;
        if (GetFileIdentity(path.c_str(), &id) && id == outer) return true;
        size_t slash = path.find_last_of('/');
        if (slash == std::string::npos || path == "/") return false;
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
}

bool CopySymbolicLink(const char* from, const char* path) {
    SystemName source(from), target(path);
    if (!source.text[0] || !target.text[0]) return false;
    char text[VC_HOST_PATH_SIZE];
    // readlink writes no NUL, so one byte is held back for it.
    ssize_t n = readlink(source.text, text, sizeof text - 1);
    if (n < 0) return false;
    text[n] = '\0';
    // The text is copied unchanged, so a relative link now counts from its new directory. symlink
    // fails when the target name already exists.
    return symlink(text, target.text) == 0;
}
