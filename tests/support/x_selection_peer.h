// Another X client for clipboard and drag-and-drop tests, running in a
// thread of its own with its own connection: it owns CLIPBOARD and serves
// requests (whole, in INCR chunks of a chosen size, with another property
// of the requestor changed in between, or never), asks a CLIPBOARD owner
// for a target, and drops a URI list onto a window as an XDND source.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vctest {

class SelectionPeer {
public:
    // What the peer offers on CLIPBOARD.
    struct Offer {
        std::vector<std::string> targets;  // besides TARGETS
        std::string data;                  // served for any of the targets
        size_t incrChunk = 0;              // nonzero: INCR chunks of this size
        bool answer = true;                // false: requests go unanswered
        bool touchOther = false;           // changes another property of the requestor before each chunk
        bool refuseData = false;           // lists its targets but refuses them
    };
    // The answer to a request of the peer.
    struct Answer {
        bool notified = false;
        Atom property = None;  // of the SelectionNotify
        Atom type = None;
        int format = 0;
        std::vector<long> items;  // format 32 items, or the bytes
    };
    // What the drop target answered.
    struct DropReplies {
        bool status = false;
        long statusWords[5] = {};
        bool finished = false;
        long finishedWords[5] = {};
        bool dataRequested = false;
    };

    explicit SelectionPeer(const std::string& server);
    ~SelectionPeer();
    SelectionPeer(const SelectionPeer&) = delete;
    SelectionPeer& operator=(const SelectionPeer&) = delete;

    bool ok() const { return display_ != nullptr; }
    Window window() const { return window_; }

    // Takes CLIPBOARD and serves it until another client takes it.
    void OwnClipboard(const Offer& offer);
    // Asks the CLIPBOARD owner for the target into the property (empty: the
    // ICCCM's old form without a property); runs whileWaiting (the owner's
    // event pass) until the answer comes, up to timeoutMs.
    Answer Request(const std::string& target, const std::string& property, const std::function<void()>& whileWaiting,
                   int timeoutMs = 3000);
    // Drops the list on the window: Enter (with the types in the message,
    // or more than three through XdndTypeList), Position, then Drop once
    // the status arrived. Returns at once; DropDone tells when it ended.
    void StartDrop(Window target, const std::vector<std::string>& types, const std::string& uriList);
    bool DropDone() const { return dropDone_.load(); }
    DropReplies Replies();
    // Bytes of the INCR transfer the requestor has taken so far.
    size_t IncrSent() const { return incrSent_.load(); }
    // Requests for data (not TARGETS) since the offer.
    int DataRequests() const { return dataRequests_.load(); }

private:
    void Run();
    void Call(std::function<void()> work);  // runs on the peer's thread, waits
    void Handle(XEvent* event);
    void ServeRequest(const XSelectionRequestEvent& request);
    void SendChunk();
    void SendClient(Window to, const char* type, long w0, long w1, long w2, long w3, long w4);
    Atom Intern(const std::string& name);

    Display* display_ = nullptr;
    Window window_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::function<void()>> work_;
    uint64_t workDone_ = 0, workPosted_ = 0;

    Offer offer_;
    // A running INCR transfer.
    Window incrRequestor_ = 0;
    Atom incrProperty_ = None, incrType_ = None;
    size_t incrOffset_ = 0;
    bool incrFinished_ = true;
    std::atomic<size_t> incrSent_{0};
    std::atomic<int> dataRequests_{0};
    // The peer's own request.
    Answer answer_;
    Atom requestProperty_ = None;
    // The drop.
    Window dropTarget_ = 0;
    std::string dropData_;
    std::atomic<bool> dropDone_{false};
    DropReplies replies_;
};

}  // namespace vctest
