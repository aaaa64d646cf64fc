#include "libs/network/transfer.h"

#include <cstdlib>
#include <cstring>

#include "core/errors/error_state.h"
#include "core/host/poll_wait.h"
#include "core/host/time.h"
#include "core/runtime/memory.h"
#include "core/runtime/runtime_attrs.h"
#include "core/runtime/table_fields.h"
#include "core/streams/file_stream.h"
#include "core/vm/api.h"
#include "core/vm/interp.h"
#include "core/vm/value.h"
#include "display/events/event_pump.h"
#include "display/events/system_clock.h"
#include "libs/network/network_state.h"
#include "platform/sockets.h"

namespace {

constexpr size_t GROW_STEP = 16384;
constexpr size_t POPULATE_STEP = size_t(1) << 20;
// What a peer can make the player hold of one line that has not ended.
constexpr size_t LINE_LIMIT = size_t(16) << 20;
constexpr char LINE_LIMIT_TEXT[] = "16 MiB line";

// Past the network time-out since `since` (0: never). The engines count
// from the last bytes moved; a line counts from the call.
bool TimedOut(double since) {
    int32_t ms = GetNetworkState()->timeoutMs;
    return ms > 0 && (SystemClockSeconds() - since) * 1000.0 > ms;
}

// The 1 ms pause before a retry. A socket ends it as soon as it is ready,
// so a transfer that outruns its peer is not slowed by whole milliseconds.
void PauseForRetry(vcConnectionHandle* h, int mode) {
    if (h->adapter) {
        SleepStoppably(1);
        return;
    }
    vcTimeout pause = {0.001, -1, GetTimeSeconds()};
    WaitSocket(&h->socket, mode, &pause);
}

vcErrorCode StatusError(int status) {
    if (status >= ERR_MEM) return status;  // an adapter's own code
    SetErrorString(GetSocketErrorText(status));
    return ERR_SOCKET;
}

vcErrorCode OneEventPass(vcState* L) {
    vcErrorCode error = 0;
    if (PumpEvents(L, PUMP_WAIT, nullptr, &error)) return error ? error : ERR_USERABORT;
    return 0;
}

// Calls the function at the top of the stack with the table below it, as a
// callback whose one result must be a number.
vcErrorCode CallNumberCallback(vcState* L) {
    SetRuntimeAttrs(nullptr, RTATTR_CALLBACKDEPTH, 1u, 0u);
    vcErrorCode err = ProtectedCall(L, 1, 1, 0);
    SetRuntimeAttrs(nullptr, RTATTR_CALLBACKDEPTH, 0u, 0u);
    if (err) return err;
    bool number = IsNumber(L, -1) && GetValueType(L, -1) != VMT_NIL;
    double value = number ? GetNumber(L, -1) : 0;
    SetStackTop(L, -2);
    if (!number) return ERR_NUMCALLBACK;
    if (value == 1 || IsQuitRequested()) return ERR_USERABORT;
    return 0;
}

vcErrorCode CallReceiveCallback(vcState* L, const vcReceiveTarget& t, const uint8_t* data, size_t n,
                                int64_t total) {
    PushValue(L, t.callback);
    NewTable(L);
    SetTableFieldInt(L, "action", 0);  // RECEIVEDATA_PACKET
    SetTableFieldNumber(L, "size", double(n));
    SetTableFieldNumber(L, "total", double(total));
    PushString(L, "data");
    PushLString(L, reinterpret_cast<const char*>(data), n);
    SetTable(L, -3);
    if (t.userData) {
        PushString(L, "userdata");
        PushValue(L, t.userData);
        SetTable(L, -3);
    }
    return CallNumberCallback(L);
}

// Drops buffered bytes of a line that went past its limit, up to and with
// its line feed; whether the line still goes on.
bool SkipRestOfLine(vcConnectionHandle* h) {
    vcReceiveBuffer& b = h->buffer;
    const uint8_t* start = b.data + b.first;
    const uint8_t* lf = static_cast<const uint8_t*>(std::memchr(start, '\n', size_t(b.end - b.first)));
    b.first = lf ? uint32_t(lf + 1 - b.data) : b.end;
    if (lf) h->skippingLine = 0;
    return h->skippingLine != 0;
}

// Grows *block (capacity *capacity, `used` bytes in it) so that n more fit.
bool Reserve(char** block, size_t* capacity, size_t used, size_t n, bool doubling) {
    if (*capacity - used >= n && *block) return true;
    size_t wanted = used + n;
    if (wanted < used) return false;
    if (doubling && wanted < *capacity * 2) wanted = *capacity * 2;
    wanted = (wanted + GROW_STEP - 1) / GROW_STEP * GROW_STEP;
    char* grown = static_cast<char*>(std::realloc(*block, wanted));
    if (!grown) return false;
    *block = grown;
    *capacity = wanted;
    return true;
}

struct Receiver {
    vcState* L;
    vcConnectionHandle* h;
    const vcReceiveTarget& target;
    char** text;
    size_t textCapacity = 0;
    int64_t delivered = 0;
    size_t populated = 0;  // bytes of a fixed destination mapped in ahead
    size_t lineLimit = 0;  // bytes a line may keep in memory; 0: its destination bounds it

    // Room for n bytes right in a memory destination, so a receive can go
    // there without the buffer's copy; null for files and callbacks, or
    // when it does not fit (the buffered path reports that).
    uint8_t* DirectSpace(size_t n) {
        const vcReceiveTarget& t = target;
        size_t used = size_t(delivered);
        if (t.file) return nullptr;
        if (t.fixed) {
            if (t.fixedSize - used < n) return nullptr;
            // The pages of a large destination go in a step ahead of the
            // data, not one fault at a time.
            if (used + n > populated) {
                const size_t to = t.fixedSize - used - n > POPULATE_STEP ? used + n + POPULATE_STEP : t.fixedSize;
                PrefaultHostMem(t.fixed + populated, to - populated);
                populated = to;
            }
            return reinterpret_cast<uint8_t*>(t.fixed + used);
        }
        if (t.growing)
            return Reserve(t.growing, t.growingSize, used, n, false) ? reinterpret_cast<uint8_t*>(*t.growing + used)
                                                                     : nullptr;
        if (t.callback) return nullptr;
        return Reserve(text, &textCapacity, used, n, true) ? reinterpret_cast<uint8_t*>(*text + used) : nullptr;
    }

    vcErrorCode Deliver(const uint8_t* p, size_t n) {
        if (n == 0) return 0;
        const vcReceiveTarget& t = target;
        size_t used = size_t(delivered);
        if (t.file) {
            if (WriteFileStream(t.file, p, n) != n) return ERR_WRITE;
        } else if (t.fixed) {
            if (n > t.fixedSize || used > t.fixedSize - n) return ERR_MEM;
            std::memcpy(t.fixed + used, p, n);
        } else if (t.growing) {
            if (!Reserve(t.growing, t.growingSize, used, n, false)) return ERR_MEM;
            std::memcpy(*t.growing + used, p, n);
        } else if (t.callback) {
            delivered += int64_t(n);
            return CallReceiveCallback(L, t, p, n, delivered);
        } else {
            if (!Reserve(text, &textCapacity, used, n, true)) return ERR_MEM;
            std::memcpy(*text + used, p, n);
        }
        delivered += int64_t(n);
        return 0;
    }

    // A line: the bytes before the line feed without carriage returns, one
    // by one for a callback. Sets *done when the line feed was taken. The
    // buffer is read afresh after every delivery: a callback may receive on
    // the same connection, which takes bytes and refills the buffer.
    vcErrorCode DeliverLine(vcReceiveBuffer& b, bool* done) {
        if (h->skippingLine && SkipRestOfLine(h)) return 0;
        while (b.first < b.end) {
            const uint8_t* start = b.data + b.first;
            const uint8_t* end = b.data + b.end;
            if (*start == '\r') {
                ++b.first;
                continue;
            }
            if (*start == '\n') {
                ++b.first;
                *done = true;
                return 0;
            }
            const uint8_t* lf = static_cast<const uint8_t*>(std::memchr(start, '\n', size_t(end - start)));
            const uint8_t* stop = lf ? lf : end;
            const size_t step = target.callback ? 1 : size_t(stop - start);
            const uint8_t* run = start;
            while (run < stop && *run != '\r' && size_t(run - start) < step) ++run;
            if (lineLimit && size_t(run - start) > lineLimit - size_t(delivered)) {
                // The line goes: what came of it, and the rest when it comes.
                b.first = uint32_t((lf ? lf + 1 : end) - b.data);
                h->skippingLine = lf ? 0 : 1;
                delivered = 0;
                SetErrorString(LINE_LIMIT_TEXT);
                return ERR_INTERNAL1;
            }
            // Taken before the callback runs, so that a receive it makes
            // gets the bytes after these.
            b.first = uint32_t(run - b.data);
            if (vcErrorCode err = Deliver(start, size_t(run - start))) return err;
        }
        return 0;
    }
};

}  // namespace

bool DiscardSkippedLine(vcConnectionHandle* h) {
    // A bounded share per pass: a peer that never ends its line must not
    // hold the event loop either.
    constexpr int READS_PER_PASS = 128;
    vcReceiveBuffer& b = h->buffer;
    for (int i = 0; h->skippingLine && i < READS_PER_PASS; ++i) {
        if (b.first >= b.end) {
            size_t got;
            // Nothing more yet, a close or a failure: the next receive or
            // the close poll sees it.
            if (ReceiveOnHandle(h, b.data, NET_BUFFERSIZE, &got) != 0) break;
            b.first = 0;
            b.end = uint32_t(got);
        }
        SkipRestOfLine(h);
    }
    return h->skippingLine != 0;
}

vcErrorCode CallTransferCallback(vcState* L, vcConnectionHandle* h) {
    if (!h->callbackIndex) return 0;
    PushValue(L, h->callbackIndex);
    NewTable(L);
    SetTableFieldInt(L, "action", h->action);
    SetTableFieldNumber(L, "count", double(h->count));
    SetTableFieldNumber(L, "total", double(h->total));
    if (h->userDataIndex) {
        PushString(L, "userdata");
        PushValue(L, h->userDataIndex);
        SetTable(L, -3);
    }
    return CallNumberCallback(L);
}

vcErrorCode ReceiveBuffered(vcState* L, vcConnectionHandle* h, int32_t mode, int64_t count, int wait,
                            const vcReceiveTarget& target, char** text, vcReceiveResult* result) {
    *result = {};
    Receiver r{L, h, target, text};
    if (mode == RECEIVEMODE_LINE && !target.file && !target.fixed && !target.callback) r.lineLimit = LINE_LIMIT;
    // A receive of another kind takes the bytes as they are.
    if (mode != RECEIVEMODE_LINE) h->skippingLine = 0;
    vcReceiveBuffer& b = h->buffer;
    // A count known in advance is room taken once (within reason: the peer
    // may send less than a script asks for).
    constexpr int64_t PRESIZE_LIMIT = int64_t(64) << 20;
    if (mode == RECEIVEMODE_BYTES && !target.file && !target.fixed && !target.growing && !target.callback)
        Reserve(text, &r.textCapacity, 0, size_t(count < PRESIZE_LIMIT ? count : PRESIZE_LIMIT), false);
    // A line has the time-out in all from here, so that a peer that sends
    // a byte now and then cannot hold the script for as long as it likes.
    const double started = SystemClockSeconds();
    double lastActivity = started;
    vcErrorCode status = 0;
    for (;;) {
        if ((status = OneEventPass(L))) break;
        // The script closed the connection from a callback: end as if the
        // peer had.
        if (h->abandoned) {
            status = ERR_RECVCLOSED;
            break;
        }
        uint8_t* direct = nullptr;
        if (b.first >= b.end) {
            if (mode == RECEIVEMODE_LINE && TimedOut(started)) {
                status = ERR_RECVTIMEOUT;
                break;
            }
            size_t want = NET_BUFFERSIZE;
            if (mode == RECEIVEMODE_BYTES && count - r.delivered < int64_t(want)) want = size_t(count - r.delivered);
            if (mode != RECEIVEMODE_LINE) direct = r.DirectSpace(want);
            size_t got;
            int rc = direct ? ReceiveOnHandle(h, direct, want, &got) : ReceiveOnHandle(h, b.data, NET_BUFFERSIZE, &got);
            if (rc == -1) {
                if (!wait || TimedOut(mode == RECEIVEMODE_LINE ? started : lastActivity)) {
                    status = ERR_RECVTIMEOUT;
                    break;
                }
                PauseForRetry(h, SOCKWAIT_READ);
                continue;
            }
            if (rc == -2) {
                result->closed = 1;
                status = ERR_RECVCLOSED;
                break;
            }
            if (rc) {
                status = StatusError(rc);
                break;
            }
            if (direct) {
                r.delivered += int64_t(got);
            } else {
                b.first = 0;
                b.end = uint32_t(got);
            }
            lastActivity = SystemClockSeconds();
            if (h->callbackIndex) {
                h->count += int64_t(got);
                if ((status = CallTransferCallback(L, h))) break;
            }
            if (direct) {
                if (mode == RECEIVEMODE_BYTES && r.delivered >= count) break;
                continue;
            }
        }
        bool done = false;
        if (mode == RECEIVEMODE_LINE) {
            status = r.DeliverLine(b, &done);
        } else {
            uint32_t n = b.end - b.first;
            if (mode == RECEIVEMODE_BYTES && int64_t(n) > count - r.delivered) n = uint32_t(count - r.delivered);
            // Taken before a callback runs (see DeliverLine).
            const uint8_t* bytes = b.data + b.first;
            b.first += n;
            status = r.Deliver(bytes, n);
            done = mode == RECEIVEMODE_BYTES && r.delivered >= count;
        }
        if (status || done) break;
    }
    result->delivered = r.delivered;
    if (target.fixed && mode == RECEIVEMODE_LINE) {
        size_t end = size_t(r.delivered) < target.fixedSize ? size_t(r.delivered) : target.fixedSize - 1;
        if (target.fixedSize) target.fixed[end] = '\0';
    }
    if (status == ERR_RECVTIMEOUT || status == ERR_RECVCLOSED || status == 0)
        if (IsQuitRequested()) status = ERR_USERABORT;
    return status;
}

int SendBuffered(vcState* L, vcConnectionHandle* h, const void* data, size_t length, size_t* sent,
                 vcErrorCode* callbackError) {
    *sent = 0;
    *callbackError = 0;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    double lastActivity = SystemClockSeconds();
    int status = 0;
    while (*sent < length) {
        if (vcErrorCode err = OneEventPass(L)) {
            *callbackError = err;
            break;
        }
        if (h->abandoned) {
            status = -2;
            break;
        }
        // A socket takes what fits and returns at once, so the whole rest
        // is offered each pass; an adapter's send may wait for all it is
        // given, so it gets a block at a time.
        size_t n = length - *sent;
        if (h->adapter && n > NET_BUFFERSIZE) n = NET_BUFFERSIZE;
        size_t moved;
        status = SendOnHandle(h, p + *sent, n, &moved);
        if (status == -1) {
            if (TimedOut(lastActivity)) break;
            PauseForRetry(h, SOCKWAIT_WRITE);
            continue;
        }
        if (status) break;
        *sent += moved;
        lastActivity = SystemClockSeconds();
        if (h->callbackIndex) {
            h->count += int64_t(moved);
            if ((*callbackError = CallTransferCallback(L, h))) break;
        }
    }
    return status;
}

vcErrorCode SendAllData(vcState* L, vcConnectionHandle* h, const void* data, size_t length) {
    size_t sent;
    vcErrorCode callbackError;
    int status = SendBuffered(L, h, data, length, &sent, &callbackError);
    if (IsQuitRequested()) return ERR_USERABORT;
    if (callbackError) return callbackError;
    if (status) return StatusError(status);
    return sent < length ? ERR_SENDDATA : 0;
}

vcErrorCode SendDataOrFile(vcState* L, vcConnectionHandle* h, const void* data, size_t length, vcFileStream* file,
                           int64_t expected) {
    if (!file) return SendAllData(L, h, data, length);
    uint8_t block[NET_BUFFERSIZE];
    int64_t total = 0;
    for (;;) {
        size_t n;
        if (vcErrorCode err = ReadWholeFileBlock(file, block, sizeof block, &n)) return err;
        if (n) {
            if (vcErrorCode err = SendAllData(L, h, block, n)) return err;
            total += int64_t(n);
        }
        if (n < sizeof block) break;
    }
    if (expected == -1) return IsFileStreamAtEnd(file) ? 0 : ERR_SENDDATA;
    return total == expected ? 0 : ERR_SENDDATA;
}
