// Plugin commands: test for, load, enable, disable and list the plugins of
// the plugin list.
#include <cstring>
#include <string>

#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/runtime/plugin_list.h"
#include "core/runtime/table_fields.h"
#include "core/text/encoding.h"
#include "core/text/encoding_convert.h"
#include "core/text/encoding_utf8.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "libs/system/system_commands.h"
#include "libs/system/system_library.h"

namespace {

// The length test comes first because the comparison starts four characters before the end. Case
// is ignored, so "png.VCP" counts as well.
bool EndsWithVcp(const std::string& name) {
    return name.size() >= 4 && CompareNoCase(name.c_str() + name.size() - 4, ".vcp") == 0;
}

// Lets scripts name a plugin with or without the ending: "png" becomes "png.vcp", and "png.vcp"
// stays as it is.
std::string WithVcp(const char* name) {
    std::string file = name;
    if (!EndsWithVcp(file)) file += ".vcp";
    return file;
}

// The loaded plugin whose module name equals the name (".vcp" removed),
// disabled or not.
vcPluginInfo* FindModule(const char* name) {
    std::string module = name;
    // "png.vcp" has 7 characters and is cut to 3, leaving "png" for the comparison with the module
    // name.
    if (EndsWithVcp(module)) module.resize(module.size() - 4);
    for (vcPluginNode* node = GetPluginListState()->pluginList; node; node = node->next) {
        // A node without a handle is a plugin that is listed but not loaded; it has no info to
        // compare and is passed over.
        vcPluginInfo* info = node->handle ? node->handle->info : nullptr;
        if (info && info->moduleName && CompareNoCase(info->moduleName, module.c_str()) == 0) return info;
    }
    return nullptr;
}

// Shared by CmdEnablePlugin and CmdDisablePlugin. It only sets the flag of a loaded plugin and
// does not load or unload anything; a plugin that is listed but not loaded gives ERR_FINDPLUGIN.
int SetDisabled(vcState* L, uint32_t disabled) {
    CheckArgCount(L, 1, 1, 0, 0);
    const char* name = CheckLString(L, 1, nullptr);
    vcPluginInfo* info = FindModule(name);
    if (!info) {
        SetErrorString(name);
        return ERR_FINDPLUGIN;
    }
    info->disabled = disabled;
    return 0;
}

// The size includes the terminating null, so memcpy copies a complete string. Null is returned
// when memory runs out, which Append turns into ERR_MEM.
char* CopyText(const char* text) {
    size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(AllocHostMem(size, 0));
    if (copy) std::memcpy(copy, text, size);
    return copy;
}

// The extra arguments of LoadPlugin, freed with the holder.
struct OptionList {
    vcPluginOption* head = nullptr;
    // Points at the link where the next option goes: at head while the list is empty, then at the
    // last option's next. Options therefore keep the order they were appended in. As it may point
    // into this very object, a copied or moved list would append to the wrong place.
    vcPluginOption** tail = &head;
    ~OptionList() {
        while (vcPluginOption* o = head) {
            // The next pointer is read before the option holding it is freed.
            head = o->next;
            FreeHostMem(o->name);
            FreeHostMem(o->stringValue);
            FreeHostMem(o);
        }
    }
    vcErrorCode Append(const char* name, const char* text, double number) {
        auto* o = static_cast<vcPluginOption*>(AllocHostMem(sizeof(vcPluginOption), 1));
        if (!o) return ERR_MEM;
        *tail = o;
        // The option is linked in before its texts are copied, so when a copy fails the destructor
        // still finds and frees it.
        tail = &o->next;
        o->name = CopyText(name);
        o->stringValue = text ? CopyText(text) : nullptr;
        o->number = number;
        if (!o->name || (text && !o->stringValue)) return ERR_MEM;
        return 0;
    }
};

// Keeps the request and the options it refers to together, so both live until the load call has
// returned.
struct LoadOptions {
    vcPluginLoadRequest request;
    OptionList extra;
};

vcErrorCode ReadLoadOptions(vcState* L, int index, LoadOptions* out) {
    // An absent second argument ends here as well and leaves the request at its defaults.
    if (GetValueType(L, index) != VMT_TABLE) return 0;
    PushNil(L);
    while (GetNextEntry(L, index)) {
        int keyType = GetValueType(L, -2), valueType = GetValueType(L, -1);
        // Strict on types: a numeric key, or a table or function as value, refuses the whole call
        // instead of being skipped.
        if (keyType != VMT_STRING || (valueType != VMT_NUMBER && valueType != VMT_STRING)) return ERR_WRONGUSAGE;
        const char* key = GetString(L, -2);
        // Three keys, matched without regard to case, fill fields of the request. Every other key
        // becomes an extra option for the plugin, with its text set only for a string value and
        // its number set in both cases.
        if (CompareNoCase(key, "version") == 0) out->request.version = ToInt32Saturated(GetNumber(L, -1));
        else if (CompareNoCase(key, "revision") == 0) out->request.revision = ToInt32Saturated(GetNumber(L, -1));
        else if (CompareNoCase(key, "skiprequire") == 0) out->request.skipRequire = GetNumber(L, -1) != 0;
        else if (vcErrorCode err = out->extra.Append(key, valueType == VMT_STRING ? GetString(L, -1) : nullptr,
                                                     GetNumber(L, -1)))
            return err;
        // Drops the value and leaves the key on top, which GetNextEntry needs to find the
        // following entry.
        SetStackTop(L, -2);
    }
    return 0;
}

// Plugin texts as the script's encoding wants them.
void SetPluginText(vcState* L, const char* key, const char* text) {
    if (!text) text = "";
    // The source encoding is judged from the bytes: text that is valid UTF-8 is taken as UTF-8 and
    // all else as ISO 8859-1. Conversion happens only when that differs from the script's mode.
    bool utf8 = ValidateUtf8String(text, std::strlen(text), nullptr) != 0;
    char* converted = nullptr;
    if (utf8 && !GetUtf8Mode()) converted = ConvertEncodingDup(text, ENCODING_UTF8, ENCODING_ISO8859_1);
    else if (!utf8 && GetUtf8Mode()) converted = ConvertEncodingDup(text, ENCODING_ISO8859_1, ENCODING_UTF8);
    // If the conversion yields nothing, the unconverted text is stored, so the field is present in
    // any case.
    SetTableFieldString(L, key, converted ? converted : text);
    FreeHostMem(converted);
}

// Leaves one new table on the stack, with an entry for each file type counted from 0; a plugin
// without file types gives an empty table.
void PushFileTypes(vcState* L, const vcPluginInfo* info) {
    NewTable(L);
    int i = 0;
    for (auto* t = static_cast<const vcPluginFileType*>(info->fileTypes); t; t = t->next) {
        NewTable(L);
        SetTableFieldNumber(L, "type", t->type);
        SetPluginText(L, "name", t->name);
        SetPluginText(L, "extensions", t->extensions);
        SetPluginText(L, "mimetype", t->mimeType);
        SetTableFieldNumber(L, "formatid", t->formatId);
        SetTableFieldNumber(L, "flags", t->flags);
        SetTableIndexRaw(L, -2, i++);
    }
}

}  // namespace

// Leaves exactly one table on the stack. CmdGetPlugins returns it directly, and CmdGetVersion
// stores it as a field, so anything else left behind would break that caller's stack offsets.
void PushPluginTable(vcState* L) {
    NewTable(L);
    int i = 0;
    for (vcPluginNode* node = GetPluginListState()->pluginList; node; node = node->next) {
        vcPluginInfo* info = node->handle ? node->handle->info : nullptr;
        // Skipped nodes do not advance i, so the indexes run from 0 without gaps.
        if (!info) continue;
        NewTable(L);
        SetTableFieldNumber(L, "version", info->version);
        SetTableFieldNumber(L, "revision", info->revision);
        SetTableFieldUInt(L, "capabilities", info->capabilities);
        SetPluginText(L, "name", info->name);
        SetPluginText(L, "author", info->author);
        SetPluginText(L, "description", info->description);
        SetPluginText(L, "copyright", info->copyright);
        SetPluginText(L, "url", info->url);
        SetPluginText(L, "date", info->date);
        SetPluginText(L, "settings", info->settings);
        SetPluginText(L, "helpfile", info->helpFile);
        SetPluginText(L, "modulename", info->moduleName);
        SetTableFieldNumber(L, "disabled", info->disabled);
        SetPluginText(L, "path", node->path);
        PushString(L, "filetypes");
        PushFileTypes(L, info);
        // Key and file type table lie above the plugin's table, which is therefore at -3; the call
        // removes both and leaves the plugin's table on top again.
        SetTable(L, -3);
        SetTableIndexRaw(L, -2, i++);
    }
}

int CmdHavePlugin(vcState* L) {
    CheckArgCount(L, 1, 3, 0, 0);
    std::string file = WithVcp(CheckLString(L, 1, nullptr));
    int32_t version = OptInteger(L, 2, 0);
    int32_t revision = OptInteger(L, 3, 0);
    vcPluginNode* node = FindPluginNode(file.c_str());
    int available = 0, loaded = 0;
    // Listed but not loaded: available without a look at the requested version, which can only be
    // compared once the plugin's info is there.
    if (node && !node->handle) {
        available = 1;
    } else if (node) {
        const vcPluginInfo* info = node->handle->info;
        // The request is a minimum. Asking for 2.3 is met by 2.5 and by 3.0 but not by 2.2, and a
        // loaded plugin that is too old reports 0 for both results.
        if (version < info->version || (version == info->version && revision <= info->revision))
            available = loaded = 1;
    }
    PushNumber(L, available);
    PushNumber(L, loaded);
    return 2;
}

int CmdLoadPlugin(vcState* L) {
    CheckArgCount(L, 1, 2, 6, 0);
    std::string file = WithVcp(CheckLString(L, 1, nullptr));
    LoadOptions options;
    if (vcErrorCode err = ReadLoadOptions(L, 2, &options)) return err;
    // The request only borrows the file name and the option list. Both belong to locals that
    // outlive the call to LoadPluginFile and are freed when this command returns.
    options.request.file = file.c_str();
    options.request.extra = options.extra.head;
    return LoadPluginFile(L, options.request);
}

int CmdEnablePlugin(vcState* L) { return SetDisabled(L, 0); }
int CmdDisablePlugin(vcState* L) { return SetDisabled(L, 1); }

int CmdGetPlugins(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    PushPluginTable(L);
    return 1;
}
