/*
 * Turns the options table a script passes for a transfer into a vcTransferRequest, checking types
 * and combinations before the request is used. ReadTransferOptions drives it: small readers each
 * fetch one field through PushField and pop it again, so the stack is level between fields, and
 * the first error ends the reading. Defaults are what the request already holds, since an absent
 * field leaves its number or flag alone. Files to upload, alone or as form parts, are opened here;
 * their streams belong to the request, whose destructor closes those still open.
 */
#include "libs/network/transfer_options.h"

#include <strings.h>

#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "core/streams/paths.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/value.h"
#include "libs/network/network_state.h"
#include "libs/network/url.h"

namespace {

// t[name] on the stack top; its type.
int PushField(vcState* L, int t, const char* name) {
    // t has to be an absolute index: the name pushed here would shift a relative one. The value
    // stays on the stack and the caller pops it.
    PushString(L, name);
    GetTable(L, t);
    return GetValueType(L, -1);
}

// Sets the error string to the name and hands the code back, so a caller can do both in one
// return.
vcErrorCode Named(vcErrorCode code, const char* name) {
    SetErrorString(name);
    return code;
}

// A number field: absent (nil) leaves *out.
vcErrorCode NumberField(vcState* L, int t, const char* name, double* out, bool* present = nullptr) {
    int type = PushField(L, t, name);
    vcErrorCode err = 0;
    // Nil is sorted out before the number test, so an absent field keeps the caller's preset
    // instead of being converted.
    if (type != VMT_NIL) {
        if (IsNumber(L, -1)) *out = GetNumber(L, -1);
        else err = Named(ERR_NUMTABLEARG, name);
        if (present) *present = !err;
    }
    SetStackTop(L, -2);
    return err;
}

// Goes through a number seeded from the current flag: an absent field or a wrong type writes the
// old value back, any non-zero number gives true.
vcErrorCode FlagField(vcState* L, int t, const char* name, bool* out) {
    double value = *out ? 1 : 0;
    vcErrorCode err = NumberField(L, t, name, &value);
    *out = value != 0;
    return err;
}

// A string field (numbers convert): wrongType is the code for other types.
vcErrorCode StringField(vcState* L, int t, const char* name, std::string* out, bool* present,
                        vcErrorCode wrongType = ERR_STRTABLEARG) {
    int type = PushField(L, t, name);
    vcErrorCode err = 0;
    *present = false;
    if (type != VMT_NIL) {
        if (IsString(L, -1)) {
            const char* s = GetString(L, -1);
            // Copied with its length, so zero bytes inside survive, and before the pop below,
            // after which the stack no longer holds the string.
            out->assign(s, GetStringLength(L, -1));
            *present = true;
        } else {
            err = wrongType == ERR_STRTABLEARG ? Named(wrongType, name) : wrongType;
        }
    }
    SetStackTop(L, -2);
    return err;
}

// The list names something besides the built-in socket.
bool NamesAdapter(const std::string& list) {
    // Entries are split at '|' and compared without regard to case; empty ones are skipped.
    // "inbuilt|Default" gives false, "inbuilt|xyz" gives true at the second entry. An empty list
    // runs the loop once with an empty name and gives false.
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find('|', start);
        if (end == std::string::npos) end = list.size();
        std::string name = list.substr(start, end - start);
        if (!name.empty() && strcasecmp(name.c_str(), "inbuilt") != 0 && strcasecmp(name.c_str(), "default") != 0)
            return true;
        start = end + 1;
    }
    return false;
}

// A file to send that tells no size or at most this one is read whole
// first, so that what is announced is what it holds: files of /proc tell
// no size and those of sysfs a page, whatever they hold.
constexpr int64_t READ_FIRST_SIZE = int64_t(1) << 20;

// Opens the file to send: a larger file stays open with the size it tells,
// another is read into *bytes (and the stream closed) and its size is what
// it held.
vcErrorCode OpenForSending(const std::string& name, vcFileStream** stream, int64_t* size, std::string* bytes) {
    *stream = OpenFileStream(name.c_str(), FILESTREAM_READ | FILESTREAM_ADAPTERS, nullptr);
    if (!*stream) return Named(ERR_READFILE, name.c_str());
    *size = GetFileStreamSize(*stream);
    // A file of exactly 1048576 bytes is still read whole; from 1048577 on the stream stays open.
    if (*size > READ_FIRST_SIZE) return 0;
    void* block;
    // On failure *stream stays set, so the request that holds it closes it in its destructor.
    if (vcErrorCode err = LoadFileIntoMemory(nullptr, nullptr, *stream, &block, size, 0, 0)) return err;
    bytes->assign(static_cast<const char*>(block), static_cast<size_t>(*size));
    FreeHostMem(block);
    CloseFileStream(*stream);
    *stream = nullptr;
    return 0;
}

// One part of `formdata`, the table at the stack top.
vcErrorCode ReadFormPart(vcState* L, vcFormPart* part) {
    // Taken as an absolute index, because each field read pushes on top of the table.
    int t = GetStackTop(L);
    bool hasName, hasFile, hasData, hasMime, hasAlias;
    std::string file;
    if (vcErrorCode err = StringField(L, t, "name", &part->name, &hasName, ERR_STRINGEXPECTED)) return err;
    if (vcErrorCode err = StringField(L, t, "file", &file, &hasFile, ERR_STRINGEXPECTED)) return err;
    if (vcErrorCode err = StringField(L, t, "data", &part->data, &hasData, ERR_STRINGEXPECTED)) return err;
    if (vcErrorCode err = StringField(L, t, "mimetype", &part->mimeType, &hasMime, ERR_STRINGEXPECTED)) return err;
    if (vcErrorCode err = StringField(L, t, "filealias", &part->fileName, &hasAlias, ERR_STRINGEXPECTED))
        return err;
    if (!hasName || part->name.empty()) return Named(ERR_MISSINGFIELD, "Name");
    // Given but empty differs from absent: an absent type or alias may get a default below, an
    // empty one is refused.
    if ((hasMime && part->mimeType.empty()) || (hasAlias && part->fileName.empty())) return ERR_WRONGUSAGE;
    // The type goes into a header line of the part.
    if (HasControlBytes(part->mimeType)) return ERR_WRONGUSAGE;
    if (hasFile) {
        if (hasData) return ERR_WRONGUSAGE;
        if (!hasMime) part->mimeType = "application/octet-stream";
        if (!hasAlias) {
            const char* name = FindFilePart(file.c_str());
            part->fileName = *name == '/' || *name == '\\' ? name + 1 : name;
        }
        part->hasFileName = true;
        // A small file ends up in part->data with part->file null, a larger one leaves data empty
        // and file open.
        return OpenForSending(file, &part->file, &part->fileSize, &part->data);
    }
    if (!hasData || part->data.empty()) return Named(ERR_MISSINGFIELD, "Data");
    // A data part takes both a type and an alias or neither; the error names the one that is
    // absent.
    if (hasMime != hasAlias) return Named(ERR_MISSINGFIELD, hasMime ? "FileAlias" : "MIMEType");
    part->hasFileName = hasAlias;
    return 0;
}

// formdata: parts at [0], [1], ... up to the first nil.
vcErrorCode ReadForm(vcState* L, int t, vcTransferRequest* q) {
    int type = PushField(L, t, "formdata");
    if (type == VMT_NIL) {
        SetStackTop(L, -2);
        return 0;
    }
    if (type != VMT_TABLE) {
        SetStackTop(L, -2);
        return ERR_WRONGUSAGE;
    }
    q->hasForm = true;
    int list = GetStackTop(L);
    vcErrorCode err = 0;
    // A gap ends the list: with parts at 0, 1 and 3 only the first two are read.
    for (int i = 0; !err; ++i) {
        PushNumber(L, i);
        GetTable(L, list);
        int partType = GetValueType(L, -1);
        if (partType == VMT_NIL) {
            SetStackTop(L, -2);
            break;
        }
        if (partType != VMT_TABLE) {
            err = Named(ERR_TABEXPECTED2, "formdata");
        } else {
            // The part joins the request before it is read, so a stream it opened is closed with
            // the request even when a later part fails.
            q->form.emplace_back();
            err = ReadFormPart(L, &q->form.back());
        }
        SetStackTop(L, -2);
    }
    SetStackTop(L, -2);
    return err;
}

}  // namespace

vcTransferRequest::~vcTransferRequest() {
    if (uploadFile) CloseFileStream(uploadFile);
    for (vcFormPart& part : form) {
        if (part.file) CloseFileStream(part.file);
    }
}

// Yields false for a missing table, a missing field or one of the wrong type, so errors are
// silenced only on a clear request.
bool ReadSilentFail(vcState* L, int t) {
    if (GetValueType(L, t) != VMT_TABLE) return false;
    bool silent = false;
    return FlagField(L, t, "silentfail", &silent) == 0 && silent;
}

vcErrorCode ReadTransferOptions(vcState* L, int t, bool upload, vcTransferRequest* q) {
    q->upload = upload;
    q->protocol = GetNetworkState()->defaultProtocol;
    // Without a table the request is still usable: upload and the default protocol are set by now.
    if (GetValueType(L, t) != VMT_TABLE) return 0;
    double mode = FTPMODE_BINARY;
    double protocol = q->protocol;
    bool present;
    if (vcErrorCode err = NumberField(L, t, "transfermode", &mode)) return err;
    if (vcErrorCode err = StringField(L, t, "file", &q->file, &q->hasFile)) return err;
    if (vcErrorCode err = FlagField(L, t, "encoded", &q->encoded)) return err;
    if (vcErrorCode err = NumberField(L, t, "protocol", &protocol)) return err;
    if (vcErrorCode err = FlagField(L, t, "ssl", &q->ssl)) return err;
    if (vcErrorCode err = StringField(L, t, "adapter", &q->adapter, &present)) return err;
    if (vcErrorCode err = StringField(L, t, "proxy", &q->proxy, &q->hasProxy)) return err;
    if (vcErrorCode err = FlagField(L, t, "silentfail", &q->silentFail)) return err;
    if (vcErrorCode err = StringField(L, t, "customheaders", &q->customHeaders, &present)) return err;
    if (upload) {
        if (vcErrorCode err = StringField(L, t, "data", &q->data, &q->hasData)) return err;
        if (vcErrorCode err = ReadForm(L, t, q)) return err;
    } else {
        if (vcErrorCode err = FlagField(L, t, "fail404", &q->fail404)) return err;
        if (vcErrorCode err = FlagField(L, t, "redirect", &q->redirect)) return err;
        if (vcErrorCode err = StringField(L, t, "post", &q->post, &q->hasPost)) return err;
        if (vcErrorCode err = StringField(L, t, "posttype", &q->postType, &present)) return err;
        if (vcErrorCode err = StringField(L, t, "useragent", &q->userAgent, &present)) return err;
        if (q->hasPost && q->post.empty()) return ERR_WRONGUSAGE;
    }
    // Compared as a double before any narrowing, so a fractional mode matches neither constant and
    // is refused.
    if (mode != FTPMODE_BINARY && mode != FTPMODE_ASCII) return ERR_WRONGUSAGE;
    q->transferType = mode == FTPMODE_ASCII ? 'a' : 'i';
    q->protocol = ToInt32Saturated(protocol);
    q->adapterNamed = NamesAdapter(q->adapter);
    // Options that end up in a request line or header.
    if (HasControlBytes(q->postType) || HasControlBytes(q->userAgent) || HasControlBytes(q->proxy))
        return ERR_WRONGUSAGE;
    // Only an upload opens `file` here; for a download just the name is kept. A small file lands
    // in q->data while hasData stays false, so the two sources remain distinguishable.
    if (upload && q->hasFile) {
        if (q->hasData) return ERR_WRONGUSAGE;
        return OpenForSending(q->file, &q->uploadFile, &q->uploadFileSize, &q->data);
    }
    return 0;
}
