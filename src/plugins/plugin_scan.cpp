/*
 * Fills the shared plugin list from directories and later makes a listed plugin usable by name.
 * ScanPlugins chooses the directories, and ScanPluginDir sends each fitting file either to
 * DeferFile, which only lists it, or to AddPluginFile, which opens it first and then lists it. A
 * node without a handle is a deferred plugin; RequirePluginByName opens and activates such a node
 * when its file name is asked for. The node's `required` mark is what keeps RequirePlugin to a
 * single call.
 */
#include "plugins/plugin_scan.h"

#include <cstdio>
#include <cstring>

#include "core/applet/applet_body.h"
#include "core/applet/linked_plugins.h"
#include "core/errors/error_messages.h"
#include "core/errors/error_state.h"
#include "core/errors/message_text.h"
#include "core/host/host_dir.h"
#include "core/host/host_file.h"
#include "core/runtime/console.h"
#include "core/runtime/memory.h"
#include "core/runtime/plugin_list.h"
#include "core/runtime/runtime_attrs.h"
#include "core/streams/adapter_call.h"
#include "core/streams/dir_stream.h"
#include "core/streams/paths.h"
#include "core/text/encoding.h"
#include "core/text/strings_bounded.h"
#include "core/vm/errors.h"
#include "plugins/plugin_libraries.h"
#include "plugins/plugin_loader.h"

namespace {

constexpr int32_t MSG_LOADINGPLUGIN = 107;
constexpr size_t EXTENSION_LENGTH = 4;  // ".vcp"

bool Quiet() { return GetRuntimeAttrState()->quietFlag != 0; }

// The length of 5 demands at least one character before the extension: "a.vcp" is a plugin file, a
// file named just ".vcp" is not.
bool HasPluginExtension(const char* name) {
    size_t length = std::strlen(name);
    return length >= 5 && CompareNoCase(name + length - EXTENSION_LENGTH, ".vcp") == 0;
}

// The name without a trailing ".vcp" (any case).
void StripExtension(const char* name, char* out, size_t size) {
    CopyStringBounded(out, size, name);
    size_t length = std::strlen(out);
    if (length >= EXTENSION_LENGTH && CompareNoCase(out + length - EXTENSION_LENGTH, ".vcp") == 0)
        out[length - EXTENSION_LENGTH] = '\0';
}

bool IsSkipped(const char* name, const char* skipList) {
    if (!skipList) return false;
    // Each step jumps over the name and its zero: for "a\0b.vcp\0\0" the loop sees "a", then
    // "b.vcp", and stops at the empty name.
    for (const char* skip = skipList; *skip; skip += std::strlen(skip) + 1) {
        // An entry that starts with '*' defers every file, whatever follows the star.
        if (skip[0] == '*') return true;
        char wanted[PLUGIN_NAME_SIZE];
        CopyStringBounded(wanted, sizeof wanted, skip);
        // Directory entries carry their extension, so a list entry "foo" is compared as "foo.vcp".
        if (!HasPluginExtension(wanted)) AppendStringBounded(wanted, sizeof wanted, ".vcp");
        if (CompareNoCase(wanted, name) == 0) return true;
    }
    return false;
}

void PrintLoading(const char* name) { PrintFileMessage(GetMessageText(MSG_LOADINGPLUGIN), name, 1); }

void ReportFailure(const char* name, vcErrorCode code) {
    // A linked program is quiet by design, not by the user's choice: it
    // still says which of its plugins failed, or the applet fails later
    // with no hint why.
    const bool linked = GetAppletBodyState()->linkedApplet != 0;
    if (Quiet() && !linked) return;
    char text[1024];
    FormatErrorMessage(code, text, sizeof text);
    // Only a quiet linked program gets past the check above with Quiet() set; its single line
    // therefore names the plugin as well as the reason.
    if (Quiet()) {
        PrintErrorToConsole("Loading plugin %s failed (Reason: %s)\n", name, text);
        return;
    }
    PrintProgressFailed();
    PrintErrorToConsole("(Reason: %s)\n", text);
}

// The first node of a name stays: a second file with the same name is not listed again.
void DeferFile(const char* name, const char* path) {
    if (FindPluginNode(name)) return;
    AppendPluginNode(name, path);  // without memory the file is left out
}

// Releases the scan on every return path, the native scan state before the stream it was taken
// from; a `native` of 0 means there is none to free.
struct vcDirCloser {
    vcDirStream* stream = nullptr;
    int native = 0;
    ~vcDirCloser() {
        if (native) FreeDirScanState(native);
        CloseDirStream(stream);
    }
};

// The lambda given to RunProtected captures nothing, so the arguments travel through its one data
// pointer and the result comes back the same way.
struct vcRequireCall {
    vcRequirePluginFn require;
    const vcPluginInfo* info;
    int32_t version;
    int32_t revision;
    vcTagItem* tags;
    int32_t result;
};

}  // namespace

vcErrorCode ScanPluginDir(const char* directory, const char* skipList, uint32_t* count) {
    vcDirCloser dir;
    dir.stream = OpenDirStream(directory, DIRSTREAM_READ, nullptr);
    if (!dir.stream || GetDirStreamNative(dir.stream, &dir.native) != 0) return 0;
    const char* entry = nullptr;
    uint32_t isDirectory = 0;
    while (NextDirStreamEntry(dir.stream, dir.native, &entry, &isDirectory, nullptr)) {
        if (isDirectory || !HasPluginExtension(entry)) continue;
        // Counting stops before the name checks, so files that would be deferred, skipped or too
        // long count too, and no progress step is made.
        if (count) {
            ++*count;
            continue;
        }
        char name[PLUGIN_NAME_SIZE];
        char path[PLUGIN_PATH_SIZE];
        // Copied anew for each entry, because JoinPath extends this buffer in place. The length
        // check below keeps room for one separator and the terminating zero.
        CopyStringBounded(path, sizeof path, directory);
        // A cut name or path would load another file.
        bool fits = CopyStringBounded(name, sizeof name, entry) &&
                    std::strlen(path) + 1 + std::strlen(entry) < sizeof path && JoinPath(path, entry, sizeof path);
        if (!fits) {
            SetErrorString(entry);
            ReportFailure(entry, ERR_DLOPEN);
        } else if (name[0] == '_') {
            // The node is listed without the underscore while the path keeps it: "_foo.vcp" is
            // required as "foo" but opened under its real file name.
            DeferFile(name + 1, path);
        } else if (IsSkipped(name, skipList)) {
            DeferFile(name, path);
        } else if (vcErrorCode err = AddPluginFile(path, 0, nullptr); err && err != ERR_USERABORT) {
            // ERR_USERABORT from AddPluginFile only says that the name is listed already, so it is
            // not reported as a failure.
            ReportFailure(name, err);
        }
        // Unlike a plugin's load error, a code from here ends the whole scan and goes to the
        // caller.
        if (vcErrorCode err = StepLoadProgress()) return err;
    }
    return 0;
}

vcErrorCode ScanPlugins(const char* programPath, const char* skipList, uint32_t* count) {
    const char* linkedDir = GetLinkedPluginState()->linkedPluginDir;
    // Scanned first, so its plugins win: a file of the same name in the second directory finds the
    // node present and is passed over.
    if (linkedDir[0])
        if (vcErrorCode err = ScanPluginDir(linkedDir, skipList, count)) return err;
    char directory[PLUGIN_PATH_SIZE];
    CopyStringBounded(directory, sizeof directory, programPath ? programPath : "");
    *FindFilePart(directory) = '\0';
    // A program path without a directory part leaves nothing more to scan.
    if (!directory[0]) return 0;
    if (!GetAppletBodyState()->linkedApplet) {
        // When the separator, "Plugins" and the zero do not fit, the folder is passed over without
        // an error.
        if (std::strlen(directory) + 1 + std::strlen("Plugins") >= sizeof directory) return 0;
        JoinPath(directory, "Plugins", sizeof directory);
    }
    return ScanPluginDir(directory, skipList, count);
}

vcErrorCode AddPluginFile(const char* path, uint32_t loadDeferred, vcPluginNode** outNode) {
    const char* file = FileNameOf(path);
    char name[PLUGIN_NAME_SIZE];
    // Drops the underscore just as the scan does, so loading "_foo.vcp" directly finds the node
    // deferred as "foo.vcp".
    CopyStringBounded(name, sizeof name, file[0] == '_' ? file + 1 : file);
    vcPluginNode* node = FindPluginNode(name);
    const char* loadPath = path;
    if (node) {
        // Set before the early return, so a caller that gets ERR_USERABORT still has the node that
        // is present.
        if (outNode) *outNode = node;
        if (node->handle || !loadDeferred) return ERR_USERABORT;
        // When the given path is not a regular file, the path remembered at deferral is opened
        // instead.
        if (GetHostFileKind(path) != HOSTFILEKIND_REGULAR) loadPath = node->path;
    }
    PrintLoading(name);
    uint32_t capabilities = 0;
    vcPluginHandle* handle = nullptr;
    // Opened before any node is appended: a file that fails leaves no new node, and a deferred
    // node stays deferred.
    if (vcErrorCode err = OpenPluginBinary(loadPath, &capabilities, &handle)) return err;
    if (!node) {
        node = AppendPluginNode(name, loadPath);
        if (!node) {
            // The plugin is already initialised here, so it has to be unloaded in full, not just
            // forgotten.
            UnloadPlugin(handle);
            return ERR_MEM;
        }
    }
    node->capabilities = capabilities;
    // From here on the node counts as loaded, and further AddPluginFile calls for this name return
    // ERR_USERABORT.
    node->handle = handle;
    CopyStringBounded(node->name, sizeof node->name, name);
    CopyStringBounded(node->path, sizeof node->path, loadPath);
    if (outNode) *outNode = node;
    PrintProgressDone();
    return 0;
}

vcErrorCode RequirePluginByName(vcState* L, const char* name, int32_t version, int32_t revision,
                                uint32_t skipRequire, uint32_t adaptersOnly, uint32_t registerLibraryNow,
                                vcPluginOption* options, uint32_t* requireFlags) {
    char wanted[PLUGIN_NAME_SIZE];
    StripExtension(name ? name : "", wanted, sizeof wanted);
    vcPluginNode* found = nullptr;
    for (vcPluginNode* node = GetPluginListState()->pluginList; node && !found; node = node->next) {
        // Before it is opened, a deferred plugin can only be matched by its file name; a loaded
        // one is matched by the module name it reports. The first match in list order ends the
        // search.
        if (!node->handle) {
            char fileName[PLUGIN_NAME_SIZE];
            StripExtension(node->name, fileName, sizeof fileName);
            if (CompareNoCase(fileName, wanted) != 0) continue;
            EndPendingProgressLine();
            PrintLoading(node->name);
            vcErrorCode err = OpenPluginBinary(node->path, &node->capabilities, &node->handle);
            // Activation needs the handle that the call above stored in the node, so it runs only
            // after a successful open.
            if (!err) err = ActivatePlugin(L, node);
            if (err) {
                PrintProgressFailed();
                return err;
            }
            PrintProgressDone();
            found = node;
        } else {
            const char* module = node->handle->info->moduleName;
            if (module && CompareNoCase(module, wanted) == 0) found = node;
        }
    }
    vcPluginInfo* info = found ? found->handle->info : nullptr;
    // The revision counts only when the versions are equal: a request for 2.5 accepts 2.5 and 3.0
    // but refuses 2.4.
    if (!info || info->version < version || (info->version == version && info->revision < revision)) {
        // The 32 extra bytes hold ".vcp " (5), two numbers of up to 11 characters and the dot, 28
        // in all.
        char text[PLUGIN_NAME_SIZE + 32];
        if (version || revision)
            std::snprintf(text, sizeof text, "%s.vcp %d.%d", wanted, version, revision);
        else
            std::snprintf(text, sizeof text, "%s.vcp", wanted);
        SetErrorString(text);
        return ERR_REQUIREPLUGIN;
    }
    // A library kept for this moment; registered once.
    if ((info->capabilities & PLUGINCAPS_LIBRARY) && (info->extensions[1] & LIBRARYEXT_ONREQUIRE) &&
        !info->libraryOpened) {
        // registerLibraryNow overrides skipRequire; without it the last two arguments are
        // opposites, (1, 0) when skipping and (0, 1) otherwise.
        vcErrorCode err = registerLibraryNow ? RegisterPluginLibrary(L, found, 1, 1)
                                             : RegisterPluginLibrary(L, found, skipRequire, skipRequire == 0);
        if (err) return err;
    }
    if (!(info->capabilities & PLUGINCAPS_REQUIRE) || skipRequire || found->required) return 0;
    // Returns without setting `required`, so a later call without adaptersOnly still reaches
    // RequirePlugin.
    if (adaptersOnly && !(info->capabilities & (PLUGINCAPS_FILEADAPTER | PLUGINCAPS_DIRADAPTER))) return 0;
    // At most two entries are filled, so a zeroed one always remains to end the list.
    vcTagItem tags[3] = {};
    int n = 0;
    if (requireFlags) tags[n++] = {REQUIRETAG_FLAGS, reinterpret_cast<uintptr_t>(requireFlags)};
    if (options) tags[n++] = {REQUIRETAG_OPTIONS, reinterpret_cast<uintptr_t>(options)};
    vcRequireCall call{reinterpret_cast<vcRequirePluginFn>(info->requirePlugin), info, version, revision, tags, 0};
    // Marked before the call, so a plugin that requires itself from inside RequirePlugin does not
    // enter it again. A call that fails is not repeated either.
    found->required = 1;
    info->required = 1;
    // What the plugin raises comes back as its code.
    vcErrorCode raised = RunProtected(
        L,
        [](vcState* L1, void* data) {
            auto* c = static_cast<vcRequireCall*>(data);
            c->result = CallAdapter(c->info, c->require, L1, c->version, c->revision, intptr_t{0}, c->tags);
        },
        &call);
    return raised ? raised : static_cast<vcErrorCode>(call.result);
}
