// Files dropped on a display window: the URI list decoded into names, and
// whole XDND drops from a source of the test's own.
#include <gtest/gtest.h>

#include "platform/x11/input_fixture.h"

#include <cstring>
#include <vector>

#include "core/runtime/memory.h"
#include "display/events/handler_registry.h"
#include "display/x11/x11_dnd.h"
#include "support/x_selection_peer.h"

namespace x11test {
namespace {

using vctest::SelectionPeer;

TEST(DroppedFileListTest, LinesBecomeNamesEndedByAnEmptyOne) {
    struct Case {
        // With 0 the names come out one byte per character. UTF-8 is converted whether it was
        // escaped or raw: %C3%A4 becomes E4, and the bytes C3 BC become FC. With 1 the bytes stay
        // as they are.
        int utf8Mode;
        std::string data;
        std::string names;
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {1, "file:///tmp/a%20b.png\r\nfile:///tmp/c.png\r\n", "/tmp/a b.png\0/tmp/c.png\0\0"s},
        {1, "file://localhost/x\n", "/x\0\0"s},
        {1, "file://otherhost/x\nfile:///y", "/y\0\0"s},
        {1, "file://host-without-path", "\0"s},
        {1, "/plain/path", "/plain/path\0\0"s},
        // A NUL would cut the name and end the list.
        {1, "file:///a%00b\nfile:///c", "/c\0\0"s},
        {1, "file:///a\0b\nfile:///c"s, "/c\0\0"s},
        // "%" decodes only before two hex digits, never past the data.
        {1, "file:///50%\nfile:///d%4", "/50%\0/d%4\0\0"s},
        {1, "file:///%zz%41%4a", "/%zzAJ\0\0"s},
        {1, "", "\0"s},
        {1, "\r\n\n\r\n", "\0"s},
        {1, "file:///tmp/%C3%A4.png", "/tmp/\xC3\xA4.png\0\0"s},
        {0, "file:///tmp/%C3%A4.png\nfile:///\xC3\xBC", "/tmp/\xE4.png\0/\xFC\0\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        SetUtf8Mode(c.utf8Mode);
        // Exactly the room the decoder may use: ASan sees every byte past it.
        std::vector<char> data(c.data.begin(), c.data.end());
        // Two bytes more than the input is the worst case: "/plain/path" has no scheme to drop and
        // no line end to reuse, so 11 bytes become 13. The '#' filling makes a missing NUL
        // visible.
        std::vector<char> out(data.size() + 2, '#');
        const size_t n = DecodeDroppedFileList(data.data(), data.size(), out.data());
        EXPECT_EQ(std::string(out.data(), n), c.names);
    }
    // The encoding mode outlives the test, so it is reset for those that follow.
    ResetEncodingState();
}

// The tests share one server, while each gets a fresh 120 x 80 display, so handlers and drop state
// do not carry over.
class X11DropTest : public InputTest {
protected:
    static void SetUpTestSuite() { StartServer(24, false, 400, 300); }

    void SetUp() override {
        InputTest::SetUp();
        display_ = OpenListed(120, 80);
    }
    void TearDown() override {
        // The member would otherwise live until the fixture is destroyed, after the base class has
        // been torn down.
        display_.reset();
        InputTest::TearDown();
    }

    SelectionPeer::DropReplies Drop(SelectionPeer& peer, const std::vector<std::string>& types,
                                    const std::string& uris) {
        // This merely starts the drop. The replies are complete once DropDone says so, and the
        // short wait after that gives a surplus reply or event time to show up.
        peer.StartDrop(display_->window(), types, uris);
        PumpUntil([&] { return peer.DropDone(); });
        Settle(50);
        return peer.Replies();
    }
    // The names of the queued OnDropFile event, or "-" without one.
    static std::string DroppedNames() {
        // The lock is held for the whole walk, because the payload is read in place from the
        // queued record. Peeking leaves the event in the queue.
        LockEventQueue();
        vcEventRecord r = {};
        std::string names = "-";
        for (int i = 0; PeekQueuedEvent(nullptr, i, &r, 0); ++i) {
            if (r.type != EVENTTYPE_DROPFILES) continue;
            const char* p = static_cast<const char*>(r.payload);
            names.clear();
            // The payload is a run of NUL-ended names closed by an empty one, so "a\0b\0\0" reads
            // as "a|b|".
            while (*p) {
                names += p;
                names += '|';
                p += std::strlen(p) + 1;
            }
        }
        UnlockEventQueue();
        return names;
    }

    std::unique_ptr<TestDisplay> display_;
};

TEST_F(X11DropTest, DroppedFilesArriveAsOneEvent) {
    SelectionPeer peer(server());
    ASSERT_TRUE(peer.ok());
    // Any function number will do to show that a handler is set; the refusal test uses -1 for
    // none.
    display_->d.handlers[HANDLER_ONDROPFILE].function = 4;
    const Atom copy = XInternAtom(test_, "XdndActionCopy", False);
    const std::vector<std::vector<std::string>> typeLists = {
        {"text/uri-list"},
        // More than three: the source lists them in XdndTypeList.
        {"text/plain", "text/html", "image/png", "text/uri-list"},
    };
    for (const auto& types : typeLists) {
        SCOPED_TRACE(types.size());
        const SelectionPeer::DropReplies r = Drop(peer, types, "file:///tmp/a%20b.png\r\nfile:///tmp/c.png\r\n");
        ASSERT_TRUE(r.status);
        EXPECT_EQ(Window(r.statusWords[0]), display_->window());
        // In XdndStatus the lowest bit of this word accepts the drop and the next one asks for
        // further position messages, so exactly 1 means accepted without that request.
        EXPECT_EQ(r.statusWords[1], 1);
        EXPECT_EQ(Atom(r.statusWords[4]), copy);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(Window(r.finishedWords[0]), display_->window());
        EXPECT_EQ(r.finishedWords[1], 1);
        EXPECT_EQ(Atom(r.finishedWords[2]), copy);
        EXPECT_EQ(DroppedNames(), "/tmp/a b.png|/tmp/c.png|");
        // The type chosen for this drop has to be cleared at its end, or the next drop would begin
        // with a stale one.
        EXPECT_EQ(display_->record()->acceptedDropType, 0u);
        // The second round must not find this round's event still queued and pass because of it.
        Forget();
    }
}

TEST_F(X11DropTest, DropsThatCannotBeTakenAreRefusedWithoutAConversion) {
    struct Case {
        bool handler;
        std::vector<std::string> types;
    };
    // Each case lacks one thing: the first has a usable type but no handler, the second a handler
    // but no URI list. Either lack is enough to refuse.
    const Case cases[] = {
        {false, {"text/uri-list"}},
        {true, {"text/plain", "UTF8_STRING"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        SelectionPeer peer(server());
        ASSERT_TRUE(peer.ok());
        display_->d.handlers[HANDLER_ONDROPFILE].function = c.handler ? 4 : -1;
        const SelectionPeer::DropReplies r = Drop(peer, c.types, "file:///tmp/x\n");
        ASSERT_TRUE(r.status);
        EXPECT_EQ(Window(r.statusWords[0]), display_->window());
        EXPECT_EQ(r.statusWords[1], 0);
        EXPECT_EQ(r.statusWords[4], 0);
        // A refused drop is still answered with XdndFinished, so the source is not left waiting
        // for it.
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.finishedWords[1], 0);
        // The refusal has to come from the offered types and the handler alone, before any data is
        // asked for.
        EXPECT_FALSE(r.dataRequested);
        EXPECT_EQ(DroppedNames(), "-");
    }
}

}  // namespace
}  // namespace x11test
