#include "libs/network/transfer_io.h"

#include <cstdlib>

#include "core/errors/error_state.h"
#include "core/streams/file_stream.h"
#include "libs/network/transfer.h"
#include "libs/network/transfer_options.h"

namespace {

constexpr size_t FIRST_BLOCK = 16384;
// Bytes a file receive asks the engine for at once when the end is open.
constexpr int64_t FILE_STEP = int64_t(1) << 30;

// Room for more bytes: doubles with what arrived, but never past what is
// still expected.
bool GrowSink(vcBodySink* s, int64_t remaining) {
    if (s->capacity > s->size) return true;
    size_t wanted = s->capacity ? s->capacity * 2 : FIRST_BLOCK;
    if (wanted < s->capacity) return false;
    if (remaining >= 0 && uint64_t(remaining) < wanted - s->size) wanted = s->size + size_t(remaining);
    char* grown = static_cast<char*>(std::realloc(s->data, wanted));
    if (!grown) return false;
    s->data = grown;
    s->capacity = wanted;
    return true;
}

}  // namespace

vcBodySink::~vcBodySink() {
    std::free(data);
    if (file) CloseFileStream(file);
}

vcErrorCode OpenBodyFile(vcBodySink* sink, const std::string& name) {
    sink->file = OpenFileStream(name.c_str(), FILESTREAM_WRITE | FILESTREAM_ADAPTERS, nullptr);
    return sink->file ? 0 : ErrorWithText(ERR_WRITEFILE, name);
}

vcErrorCode CloseBodyFile(vcBodySink* sink) {
    if (!sink->file) return 0;
    vcFileStream* file = sink->file;
    sink->file = nullptr;
    return CloseFileStream(file) == 0 ? ERR_CLOSEFILE : 0;
}

vcErrorCode ReceiveIntoSink(vcState* L, vcConnectionHandle* h, vcBodySink* s, int64_t limit) {
    int64_t got = 0;
    while (limit < 0 || got < limit) {
        int64_t remaining = limit < 0 ? -1 : limit - got;
        vcReceiveTarget target;
        int64_t want;
        if (s->file) {
            target.file = s->file;
            want = remaining < 0 || remaining > FILE_STEP ? FILE_STEP : remaining;
        } else {
            if (!GrowSink(s, remaining)) return ERR_MEM;
            want = int64_t(s->capacity - s->size);
            if (remaining >= 0 && remaining < want) want = remaining;
            target.fixed = s->data + s->size;
            target.fixedSize = size_t(want);
        }
        char* text = nullptr;
        vcReceiveResult r;
        vcErrorCode err = ReceiveBuffered(L, h, RECEIVEMODE_BYTES, want, 1, target, &text, &r);
        std::free(text);
        got += r.delivered;
        s->count += r.delivered;
        if (!s->file) s->size += size_t(r.delivered);
        if (err == ERR_RECVCLOSED && limit < 0) return 0;
        if (err) return err;
    }
    return 0;
}

vcErrorCode ReceiveLine(vcState* L, vcConnectionHandle* h, size_t maxLength, std::string* line) {
    line->assign(maxLength + 1, '\0');
    vcReceiveTarget target;
    target.fixed = line->data();
    target.fixedSize = line->size();
    char* text = nullptr;
    vcReceiveResult r;
    vcErrorCode err = ReceiveBuffered(L, h, RECEIVEMODE_LINE, 0, 1, target, &text, &r);
    std::free(text);
    line->resize(size_t(r.delivered) < maxLength ? size_t(r.delivered) : maxLength);
    return err;
}

vcErrorCode SendText(vcState* L, vcConnectionHandle* h, const std::string& text) {
    return SendAllData(L, h, text.data(), text.size());
}

void BeginProgress(vcConnectionHandle* h, const vcTransferRequest& q, int32_t action, int64_t total,
                   int64_t already) {
    h->callbackIndex = q.callbackIndex;
    h->userDataIndex = q.userDataIndex;
    h->action = action;
    h->total = total;
    h->count = already;
}

void EndProgress(vcConnectionHandle* h) {
    h->callbackIndex = 0;
    h->userDataIndex = 0;
}

vcErrorCode ErrorWithText(vcErrorCode code, const std::string& text) {
    SetErrorString(text.c_str());
    return code;
}

vcErrorCode ErrorWithNumber(vcErrorCode code, int32_t number) {
    SetErrorArgIndex(number);
    return code;
}
