#include "libs/network/transfer_io.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "core/errors/error_state.h"
#include "core/streams/file_stream.h"
#include "core/vm/api.h"
#include "core/vm/gc.h"
#include "core/vm/string.h"
#include "libs/network/transfer.h"
#include "libs/network/transfer_options.h"

namespace {

constexpr size_t FIRST_BLOCK = 16384;
// Bytes gathered for one write to a body file.
constexpr size_t FILE_STAGING = size_t(1) << 20;

// Room for more bytes: doubles with what arrived, but never past the
// body's announced length.
bool GrowSink(vcBodySink* s) {
    if (s->capacity > s->size) return true;
    size_t wanted = s->capacity ? s->capacity * 2 : FIRST_BLOCK;
    const int64_t remaining = s->expected >= 0 ? s->expected - int64_t(s->size) : -1;
    if (remaining >= 0 && uint64_t(remaining) < wanted - s->size) wanted = s->size + size_t(remaining);
    // A script string holds at most this much.
    if (wanted > UINT32_MAX) wanted = UINT32_MAX;
    if (wanted <= s->size) return false;
    s->text = s->text ? GrowStringBody(s->L, s->text, wanted) : NewStringBody(s->L, wanted);
    s->capacity = wanted;
    return true;
}

}  // namespace

vcBodySink::~vcBodySink() {
    if (text) FreeStringBody(L, text);
    std::free(staging);
    if (file) CloseFileStream(file);
}

void PushBodyString(vcBodySink* s) {
    vcState* L = s->L;
    if (!s->text) {
        PushString(L, "");
        return;
    }
    CheckGC(L);
    PushNil(L);
    vcString* body = s->text;
    s->text = nullptr;
    SetString(IndexToSlot(L, -1), FinishStringBody(L, body, s->size));
}

vcErrorCode OpenBodyFile(vcBodySink* sink, const std::string& name) {
    sink->file = OpenFileStream(name.c_str(), FILESTREAM_WRITE | FILESTREAM_REPLACE | FILESTREAM_ADAPTERS, nullptr);
    return sink->file ? 0 : ErrorWithText(ERR_WRITEFILE, name);
}

vcErrorCode CloseBodyFile(vcBodySink* sink) {
    if (!sink->file) return 0;
    vcFileStream* file = sink->file;
    sink->file = nullptr;
    return FinishFileStream(file, 0, ERR_CLOSEFILE);
}

vcErrorCode ReceiveIntoSink(vcState* L, vcConnectionHandle* h, vcBodySink* s, int64_t limit) {
    int64_t got = 0;
    while (limit < 0 || got < limit) {
        int64_t remaining = limit < 0 ? -1 : limit - got;
        char* space;
        size_t room;
        if (s->file) {
            // Bytes for a file gather in memory first, so the file gets few
            // large writes rather than one per receive.
            if (!s->staging && !(s->staging = static_cast<char*>(std::malloc(FILE_STAGING)))) return ERR_MEM;
            space = s->staging;
            room = FILE_STAGING;
        } else {
            if (!GrowSink(s)) return ERR_MEM;
            space = StringBodyBytes(s->text) + s->size;
            room = s->capacity - s->size;
        }
        if (remaining >= 0 && uint64_t(remaining) < room) room = size_t(remaining);
        // Bytes that came before the progress began are taken on their
        // own, so that they are reported before the socket is read again.
        h->uncounted = std::min<int64_t>(h->uncounted, h->buffer.end - h->buffer.first);
        if (h->uncounted > 0 && uint64_t(h->uncounted) < room) room = size_t(h->uncounted);
        const bool early = h->uncounted > 0;
        vcReceiveTarget target;
        target.fixed = space;
        target.fixedSize = room;
        char* text = nullptr;
        vcReceiveResult r;
        vcErrorCode err = ReceiveBuffered(L, h, RECEIVEMODE_BYTES, int64_t(room), 1, target, &text, &r);
        std::free(text);
        size_t n = size_t(r.delivered);
        got += r.delivered;
        s->count += r.delivered;
        // What arrived is kept, also when the receive ended with an error.
        if (!s->file) s->size += n;
        else if (n && WriteFileStream(s->file, space, n) != n) return ERR_WRITE;
        if (err == ERR_RECVCLOSED && limit < 0) return 0;
        if (err) return err;
        if (early && n) {
            h->uncounted -= int64_t(n);
            h->count += int64_t(n);
            if ((err = CallTransferCallback(L, h))) return err;
        }
    }
    return 0;
}

vcErrorCode ReceiveLine(vcState* L, vcConnectionHandle* h, const vcLineLimit& limit, std::string* line) {
    // Room for one byte past the limit tells an over-long line; the buffer
    // is not cleared first (lines are short, the limit is not).
    const size_t room = limit.maxLength + 2;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[room]);
    if (!buffer) return ERR_MEM;
    vcReceiveTarget target;
    target.fixed = buffer.get();
    target.fixedSize = room;
    char* text = nullptr;
    vcReceiveResult r;
    vcErrorCode err = ReceiveBuffered(L, h, RECEIVEMODE_LINE, 0, 1, target, &text, &r);
    std::free(text);
    const size_t got = size_t(r.delivered);
    // A fixed target that cannot take the next bytes reports short memory.
    if (got > limit.maxLength || err == ERR_MEM) return ErrorWithNumber(limit.code, limit.number);
    line->assign(buffer.get(), got);
    return err;
}

vcErrorCode SendText(vcState* L, vcConnectionHandle* h, const std::string& text) {
    return SendAllData(L, h, text.data(), text.size());
}

void BeginProgress(vcConnectionHandle* h, const vcTransferRequest& q, int32_t action, int64_t total) {
    h->callbackIndex = q.callbackIndex;
    h->userDataIndex = q.userDataIndex;
    h->action = action;
    h->total = total;
    h->count = 0;
    h->uncounted = int64_t(h->buffer.end - h->buffer.first);
}

void DropFramingBytes(vcConnectionHandle* h, int64_t n) {
    // Bytes from the socket were counted when they arrived; buffered ones
    // that came before the progress never were.
    const int64_t early = std::min(n, h->uncounted);
    h->uncounted -= early;
    h->count = std::max<int64_t>(h->count - (n - early), 0);
}

void EndProgress(vcConnectionHandle* h) {
    h->callbackIndex = 0;
    h->userDataIndex = 0;
    h->uncounted = 0;
}

vcErrorCode ErrorWithText(vcErrorCode code, const std::string& text) {
    SetErrorString(text.c_str());
    return code;
}

vcErrorCode ErrorWithNumber(vcErrorCode code, int32_t number) {
    SetErrorArgIndex(number);
    return code;
}
