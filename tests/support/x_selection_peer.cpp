/*
 * Runs a second X client on its own thread, which makes all Xlib calls on its connection between
 * the constructor and the join in the destructor. Public methods hand it closures through Call,
 * and Run executes them between passes over the event queue, where Handle answers requests and
 * records replies. The offer, transfer and drop state belongs to that thread and needs no lock;
 * mutex_ guards the work queue and the answers that callers read, and the progress counters are
 * atomic. Check ok() first: without a display no thread runs, and Call would wait forever.
 */
#include "support/x_selection_peer.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>
#include <chrono>

namespace vctest {

namespace {

constexpr long XDND_VERSION = 5;

}  // namespace

SelectionPeer::SelectionPeer(const std::string& server) {
    display_ = XOpenDisplay(server.c_str());
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    // Sends the window's creation to the server now, since requests otherwise sit in Xlib's
    // buffer.
    XFlush(display_);
    thread_ = std::thread([this] { Run(); });
}

SelectionPeer::~SelectionPeer() {
    if (!display_) return;
    stop_ = true;
    // The thread still uses the connection until it is joined, so the window and display can be
    // released only afterwards. Work still queued at this point may never run.
    thread_.join();
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

Atom SelectionPeer::Intern(const std::string& name) { return XInternAtom(display_, name.c_str(), False); }

void SelectionPeer::Run() {
    const int fd = ConnectionNumber(display_);
    while (!stop_) {
        std::vector<std::function<void()>> work;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The queue is taken out under the lock but run without it, so a closure may lock
            // mutex_ itself, as StartDrop's does.
            work.swap(work_);
        }
        for (auto& w : work) w();
        if (!work.empty()) {
            std::lock_guard<std::mutex> lock(mutex_);
            // Counted after the whole batch has run, so a caller wakes when its closure's effects
            // are complete.
            workDone_ += work.size();
            changed_.notify_all();
        }
        // XPending also sends buffered requests. The queue must be emptied before the poll below,
        // because events Xlib has already read no longer make the descriptor readable.
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            Handle(&event);
        }
        pollfd p = {fd, POLLIN, 0};
        // Posting work does not wake this poll, so the 5 ms bound how long a new closure or the
        // stop flag waits here.
        poll(&p, 1, 5);
    }
}

// Blocks until the closure has run, which is why callers may capture their locals by reference.
// Calling it from the peer's own thread would deadlock, as that thread would wait for itself.
void SelectionPeer::Call(std::function<void()> work) {
    std::unique_lock<std::mutex> lock(mutex_);
    work_.push_back(std::move(work));
    const uint64_t ticket = ++workPosted_;
    // Closures finish in the order posted, so a count is enough: if workDone_ goes from 4 to 6 in
    // one batch, the callers with tickets 5 and 6 both go on.
    changed_.wait(lock, [&] { return workDone_ >= ticket; });
}

void SelectionPeer::SendClient(Window to, const char* type, long w0, long w1, long w2, long w3, long w4) {
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = to;
    e.xclient.message_type = Intern(type);
    // Format 32 means five items held in C longs, even where a long has 64 bits.
    e.xclient.format = 32;
    e.xclient.data.l[0] = w0;
    e.xclient.data.l[1] = w1;
    e.xclient.data.l[2] = w2;
    e.xclient.data.l[3] = w3;
    e.xclient.data.l[4] = w4;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever that client has selected.
    XSendEvent(display_, to, False, NoEventMask, &e);
    XFlush(display_);
}

void SelectionPeer::OwnClipboard(const Offer& offer) {
    Call([&] {
        offer_ = offer;
        // A transfer still running from an earlier offer is dropped, so its offset is not applied
        // to the new data.
        incrFinished_ = true;
        incrSent_ = 0;
        dataRequests_ = 0;
        XSetSelectionOwner(display_, Intern("CLIPBOARD"), window_, CurrentTime);
        // Owned on the server before the caller's next request can ask.
        XSync(display_, False);
    });
}

// Answers one request for CLIPBOARD or the drop. The data or target list is put into the
// requestor's property before the SelectionNotify goes out, as the requestor reads the property on
// that event. Drop data is served for whatever target is asked, even when the offer leaves
// clipboard requests unanswered.
void SelectionPeer::ServeRequest(const XSelectionRequestEvent& request) {
    if (request.selection == Intern("XdndSelection")) {
        std::lock_guard<std::mutex> lock(mutex_);
        replies_.dataRequested = true;
    } else if (!offer_.answer) {
        return;
    }
    const bool drop = request.selection == Intern("XdndSelection");
    const std::string& data = drop ? dropData_ : offer_.data;
    XEvent reply = {};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // An old-style requestor names no property; ICCCM then has the target atom serve as the
    // property name.
    const Atom property = request.property != None ? request.property : request.target;
    reply.xselection.property = property;
    const Atom targets = Intern("TARGETS");
    bool offered = drop;
    for (const std::string& t : offer_.targets) offered = offered || (!drop && Intern(t) == request.target);
    if (!drop && request.target != targets) {
        ++dataRequests_;
        // A refused request falls through to the last branch, whose None property says that no
        // conversion was made. TARGETS is still answered.
        offered = offered && !offer_.refuseData;
    }
    if (!drop && request.target == targets) {
        std::vector<long> atoms = {long(targets)};
        for (const std::string& t : offer_.targets) atoms.push_back(long(Intern(t)));
        XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(atoms.data()), int(atoms.size()));
    } else if (offered && !drop && offer_.incrChunk && data.size() > offer_.incrChunk) {
        // Selected before the property is written, so that the requestor's first deletion, which
        // asks for the first chunk, cannot be missed.
        XSelectInput(display_, request.requestor, PropertyChangeMask);
        long size = long(data.size());
        XChangeProperty(display_, request.requestor, property, Intern("INCR"), 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&size), 1);
        // There is room for one transfer; another INCR request takes over these fields.
        incrRequestor_ = request.requestor;
        incrProperty_ = property;
        incrType_ = request.target;
        incrOffset_ = 0;
        incrFinished_ = false;
    } else if (offered) {
        XChangeProperty(display_, request.requestor, property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
    } else {
        reply.xselection.property = None;
    }
    XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
    XFlush(display_);
}

void SelectionPeer::SendChunk() {
    // Raises a property event on the requestor's window that has nothing to do with the transfer,
    // which the requestor has to tell apart from a chunk.
    if (offer_.touchOther)
        XChangeProperty(display_, incrRequestor_, Intern("VC_PEER_OTHER"), XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>("x"), 1);
    const size_t n = std::min(offer_.incrChunk, offer_.data.size() - incrOffset_);
    XChangeProperty(display_, incrRequestor_, incrProperty_, incrType_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offer_.data.data() + incrOffset_), int(n));
    incrOffset_ += n;
    // Counts a chunk once it is placed in the property, before the requestor has deleted it.
    incrSent_ = incrOffset_;
    // At the end of the data the remainder is 0, and the empty property just written tells the
    // requestor that the transfer is complete.
    if (n == 0) {
        incrFinished_ = true;
        XSelectInput(display_, incrRequestor_, NoEventMask);
    }
    XFlush(display_);
}

void SelectionPeer::Handle(XEvent* event) {
    switch (event->type) {
    case SelectionRequest: ServeRequest(event->xselectionrequest); break;
    case SelectionClear:
        if (event->xselectionclear.selection == Intern("CLIPBOARD")) offer_ = {};
        break;
    case PropertyNotify:
        // Only the requestor's deletion asks for more. The peer's own writes raise events for the
        // same window and property, and without the state test each chunk would set off the next
        // one.
        if (!incrFinished_ && event->xproperty.window == incrRequestor_ && event->xproperty.atom == incrProperty_ &&
            event->xproperty.state == PropertyDelete)
            SendChunk();
        break;
    case SelectionNotify: {
        Answer a;
        a.notified = true;
        a.property = event->xselection.property;
        // None means the owner refused; the answer then counts as notified but has no type or
        // items.
        if (a.property != None) {
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            // Reads up to 2^24 units of 4 bytes and deletes the property once it is read to the
            // end. If the owner starts an INCR transfer, the answer holds that first property, not
            // the chunks.
            XGetWindowProperty(display_, window_, a.property, 0, 1 << 24, True, AnyPropertyType, &a.type, &a.format,
                               &count, &after, &data);
            for (unsigned long i = 0; data && i < count; ++i)
                a.items.push_back(a.format == 32 ? reinterpret_cast<long*>(data)[i] : data[i]);
            if (data) XFree(data);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        answer_ = a;
        break;
    }
    case ClientMessage: {
        const XClientMessageEvent& m = event->xclient;
        // Held for the whole case, so nothing called from here may lock mutex_ again.
        std::lock_guard<std::mutex> lock(mutex_);
        if (m.message_type == Intern("XdndStatus")) {
            replies_.status = true;
            std::copy(m.data.l, m.data.l + 5, replies_.statusWords);
            // The drop follows the status whatever its words say; the caller finds them in
            // statusWords.
            SendClient(dropTarget_, "XdndDrop", long(window_), 0, CurrentTime, 0, 0);
        } else if (m.message_type == Intern("XdndFinished")) {
            replies_.finished = true;
            std::copy(m.data.l, m.data.l + 5, replies_.finishedWords);
            // Set under the same lock as the words, so Replies() holds them once DropDone() is
            // true.
            dropDone_ = true;
        }
        break;
    }
    default: break;
    }
}

SelectionPeer::Answer SelectionPeer::Request(const std::string& target, const std::string& property,
                                             const std::function<void()>& whileWaiting, int timeoutMs) {
    Call([&] {
        // Cleared before the request leaves, while the caller is blocked in Call, so the wait
        // below starts without an older answer.
        answer_ = {};
        XConvertSelection(display_, Intern("CLIPBOARD"), Intern(target), property.empty() ? None : Intern(property),
                          window_, CurrentTime);
        XFlush(display_);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (answer_.notified) return answer_;
        }
        // Runs without the lock, so the peer's thread can store the answer meanwhile. It is called
        // without a pause in between and must not be an empty function.
        whileWaiting();
    }
    // On a time-out notified is false, which sets this apart from a refusal.
    return {};
}

void SelectionPeer::StartDrop(Window target, const std::vector<std::string>& types, const std::string& uriList) {
    Call([&] {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The results of an earlier drop are cleared before XdndEnter goes out, so that they
            // cannot pass for this one's.
            replies_ = {};
        }
        dropDone_ = false;
        // Kept for Handle, which sends XdndDrop to this window later.
        dropTarget_ = target;
        dropData_ = uriList;
        XSetSelectionOwner(display_, Intern("XdndSelection"), window_, CurrentTime);
        long inMessage[3] = {};
        // XdndEnter has room for three types; a longer list goes into a property, written before
        // the message because the target may read it on arrival.
        const bool list = types.size() > 3;
        std::vector<long> atoms;
        for (const std::string& t : types) atoms.push_back(long(Intern(t)));
        if (list)
            XChangeProperty(display_, window_, Intern("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(atoms.data()), int(atoms.size()));
        else
            std::copy(atoms.begin(), atoms.end(), inMessage);
        // The version fills the top byte and bit 0 announces the type list: 0x5000000 for up to
        // three types, 0x5000001 for more.
        SendClient(target, "XdndEnter", long(window_), XDND_VERSION << 24 | (list ? 1 : 0), inMessage[0],
                   inMessage[1], inMessage[2]);
        // The position packs x above y, here 10 and 10 as 0xA000A, in root window coordinates.
        SendClient(target, "XdndPosition", long(window_), 0, 10 << 16 | 10, CurrentTime, long(Intern("XdndActionCopy")));
    });
}

SelectionPeer::DropReplies SelectionPeer::Replies() {
    std::lock_guard<std::mutex> lock(mutex_);
    return replies_;
}

}  // namespace vctest
