// CLIPBOARD between a display window and other clients: xclip for text and
// PNG pictures both ways, and a peer of the test's own for INCR transfers,
// owners that never answer, the formats chosen and the requests served.
#include <gtest/gtest.h>

#include "platform/x11/input_fixture.h"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <thread>

#include "core/errors/error_state.h"
#include "core/host/sysinfo.h"
#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "core/text/strings_bounded.h"
#include "display/events/handler_registry.h"
#include "display/graphics/image_save.h"
#include "display/x11/x11_clipboard.h"
#include "media/codecs/png_codec.h"
#include "support/fake_display_adapter.h"
#include "support/paths.h"
#include "support/x_selection_peer.h"
#include "surface/argb_bitmap.h"

namespace x11test {
namespace {

using vctest::SelectionPeer;

// Passes text and PNG pictures between one display window and other X clients, in both directions.
// An offer made with X11SetClipboard is served from the window's event handling, so events must be
// pumped while another client reads it, which RunServing and the serve callback see to. For the
// other direction xclip or a SelectionPeer takes CLIPBOARD, and X11GetClipboard or
// X11PeekClipboard reads from it. After xclip takes over, AwaitOwner must come first, or the
// window may still be the owner. What a read returns belongs to the caller, who frees it.
class X11ClipboardTest : public InputTest {
protected:
    static void SetUpTestSuite() { StartServer(24, false, 400, 300); }

    void SetUp() override {
        InputTest::SetUp();
        display_ = OpenListed(60, 40);
    }
    // The display goes before the base fixture tears down what it was opened on.
    void TearDown() override {
        display_.reset();
        InputTest::TearDown();
    }

    // Runs a shell command while the window serves the clipboard.
    int RunServing(const std::string& command) {
        // The command blocks until xclip has its answer, and that answer comes from event passes
        // on this thread. Running both here would deadlock, so the command gets a thread of its
        // own.
        std::atomic<bool> done{false};
        int status = -1;
        std::thread runner([&] {
            status = server_->Run(command);
            done = true;
        });
        // Serving stops after 10 s at the latest. The join then waits for the command, and only
        // after it is status read, so the plain int is not shared between running threads.
        PumpUntil([&] { return done.load(); }, 10000);
        runner.join();
        return status;
    }
    // Waits until the peer (or xclip) owns CLIPBOARD.
    void AwaitOwner(Window notOwner) {
        const Atom clipboard = XInternAtom(test_, "CLIPBOARD", False);
        // Looks up to 200 times, 10 ms apart, so about 2 s. The window passed as notOwner does not
        // count, because it may hold the selection from an earlier offer.
        for (int i = 0; i < 200; ++i) {
            const Window owner = XGetSelectionOwner(test_, clipboard);
            if (owner != None && owner != notOwner) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // FAIL leaves only this function; the calling test goes on with its failure recorded.
        FAIL() << "nobody took CLIPBOARD";
    }
    std::string ReadText() {
        vcClipboardData data = {};
        // Starts at a value that is no expected kind, so a read that never sets it fails the
        // check.
        int32_t kind = -1;
        EXPECT_EQ(X11GetClipboard(nullptr, &data, &kind), 0);
        EXPECT_EQ(kind, CLIPKIND_TEXT);
        std::string text = data.text ? data.text : "";
        FreeHostMem(data.text);
        return text;
    }

    // The bytes of a small PNG file with an alpha channel.
    std::string AlphaPng() {
        // Six pixels for a 3 x 2 picture, with alpha values from 0x00 through partial ones to
        // 0xFF, so the file needs a real alpha channel.
        const uint32_t argb[6] = {0x80FF0000, 0xFF00FF00, 0x000000FF, 0x40102030, 0xC0405060, 0xFFFFFFFF};
        const std::string path = dir_.file("alpha.png");
        EXPECT_EQ(SavePNGFromARGB(path.c_str(), argb, 3, 2, 1), 0);
        return vctest::ReadFile(path);
    }

    std::unique_ptr<TestDisplay> display_;
    // Holds the files passed to and from xclip and, in one test, also serves as the program's
    // temporary directory.
    vctest::TempDir dir_;
};

TEST_F(X11ClipboardTest, WithoutAWindowOrWithAnAdapterThereIsNoClipboard) {
    for (bool adapter : {false, true}) {
        vctest::FakeDisplayAdapter fake;
        // The first round leaves the display list empty. The second keeps the window listed but
        // installs an adapter, which alone must be enough to refuse the clipboard. The list is
        // restored at the end of each round for the next one.
        if (adapter) fake.Install();
        else ListDisplays({});
        vcClipboardData data = {};
        int32_t kind = 0;
        EXPECT_EQ(X11SetClipboard(CLIPKIND_TEXT, &data), ERR_CLIPOPEN);
        EXPECT_EQ(X11ClearClipboard(), ERR_CLIPOPEN);
        EXPECT_EQ(X11GetClipboard(nullptr, &data, &kind), ERR_CLIPOPEN);
        EXPECT_EQ(X11PeekClipboard(nullptr, &kind), ERR_CLIPOPEN);
        ListDisplays({&display_->d});
    }
}

TEST_F(X11ClipboardTest, TextTravelsAsUtf8InBothEncodingModes) {
    struct Case {
        int utf8Mode;
        const char* offered;     // program encoding
        const char* wire;        // what xclip prints
        const char* fromXclip;   // what xclip offers
        const char* read;        // what the program reads
    };
    // In mode 0 the program's byte E4 becomes C3 A4 on the wire, and C3 BC comes back as FC; in
    // mode 1 the bytes pass unchanged. The euro sign, E2 82 AC, has no place in ISO 8859-1 and is
    // read as a question mark.
    const Case cases[] = {
        {0, "\xE4", "\xC3\xA4", "\xC3\xBC", "\xFC"},
        {1, "\xC3\xA4", "\xC3\xA4", "\xC3\xBC", "\xC3\xBC"},
        {0, "plain", "plain", "x\xE2\x82\xAC", "x?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        SetUtf8Mode(c.utf8Mode);
        vcClipboardData data = {};
        data.text = const_cast<char*>(c.offered);
        ASSERT_EQ(X11SetClipboard(CLIPKIND_TEXT, &data), 0);
        const std::string out = dir_.file("out");
        ASSERT_EQ(RunServing("xclip -selection clipboard -o > " + out), 0);
        EXPECT_EQ(vctest::ReadFile(out), c.wire);
        vctest::WriteFile(dir_.file("in"), c.fromXclip);
        // Taking the clipboard needs no answer from the window, so a plain Run is enough here,
        // unlike the read above.
        ASSERT_EQ(server_->Run("xclip -selection clipboard -i " + dir_.file("in")), 0);
        AwaitOwner(display_->window());
        EXPECT_EQ(ReadText(), c.read);
    }
}

TEST_F(X11ClipboardTest, PicturesTravelAsPng) {
    constexpr int32_t W = 5, H = 3;
    uint32_t argb[W * H];
    // Alpha runs from 0 to 14 * 17 = 238, and the colour from 0x010203 to 0x0F1E2D, which never
    // carries into the alpha byte. Pixel 0 is fully transparent yet coloured, so a path that drops
    // or premultiplies colour under zero alpha would show.
    for (int32_t i = 0; i < W * H; ++i) argb[i] = uint32_t(i * 17) << 24 | 0x10203 * uint32_t(i + 1);
    vcBitMap* bitmap = nullptr;
    ASSERT_EQ(CreateBitMapsFromARGB(argb, NOTRANSPARENCY, W, H, W, 0, 0, nullptr, &bitmap, nullptr, nullptr), 0);
    vcBitMap* alpha = BuildAlphaFromPixels(argb, W, H, W);
    // Colour and alpha are handed over as separate bitmaps, and the PNG has to join them again.
    // The two null fields are the text and the mask.
    vcClipboardData offered = {nullptr, W, H, bitmap, nullptr, alpha};
    ASSERT_EQ(X11SetClipboard(CLIPKIND_PICTURE, &offered), 0);
    const std::string png = dir_.file("out.png");
    ASSERT_EQ(RunServing("xclip -selection clipboard -t image/png -o > " + png), 0);
    vcFileStream* stream = OpenFileStream(png.c_str(), FILESTREAM_READ, nullptr);
    ASSERT_NE(stream, nullptr);
    int32_t width = 0, height = 0, hasAlpha = 0;
    uint32_t* pixels = nullptr;
    vcErrorCode err = -1;
    LoadPngImage(stream, 0, &width, &height, &pixels, &hasAlpha, &err);
    CloseFileStream(stream);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(width, W);
    EXPECT_EQ(height, H);
    EXPECT_EQ(hasAlpha, 1);
    EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + W * H), std::vector<uint32_t>(argb, argb + W * H));
    FreeHostMem(pixels);

    // Back from xclip: a colour bitmap and the alpha channel.
    ASSERT_EQ(server_->Run("xclip -selection clipboard -t image/png -i " + png), 0);
    // The picture xclip now offers is the file written from the window's own offer, so without
    // this wait a read could not be told from one of that offer.
    AwaitOwner(display_->window());
    int32_t kind = 0;
    ASSERT_EQ(X11PeekClipboard(nullptr, &kind), 0);
    EXPECT_EQ(kind, CLIPKIND_PICTURE);
    vcClipboardData read = {};
    ASSERT_EQ(X11GetClipboard(nullptr, &read, &kind), 0);
    EXPECT_EQ(kind, CLIPKIND_PICTURE);
    ASSERT_NE(read.bitmap, nullptr);
    ASSERT_NE(read.alpha, nullptr);
    EXPECT_EQ(read.mask, nullptr);
    EXPECT_EQ(read.width, W);
    EXPECT_EQ(read.height, H);
    // Puts the colour bitmap and the alpha channel together again, so one comparison with the
    // source covers both.
    uint32_t* back = ReadBitMapARGB(read.bitmap, 0, 0, W, H, nullptr, read.alpha, NOTRANSPARENCY, 0, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(back, back + W * H), std::vector<uint32_t>(argb, argb + W * H));
    FreeHostMem(back);
    FreeColorBitMap(read.bitmap);
    FreeAlphaChannel(read.alpha);
    FreeColorBitMap(bitmap);
    FreeAlphaChannel(alpha);
}

TEST_F(X11ClipboardTest, TheFormatIsChosenFromTheOwnersTargets) {
    SelectionPeer peer(server());
    ASSERT_TRUE(peer.ok());
    SetUtf8Mode(0);
    struct Case {
        std::vector<std::string> targets;
        int32_t kind;
        const char* text;  // read in ISO 8859-1 mode
    };
    // The UTF8_STRING target wins although text/plain is listed first, and C3 BC is decoded to FC.
    // With text/plain alone the two bytes arrive as they are. An owner with neither gives
    // CLIPKIND_NONE, which is a successful read and not an error.
    const Case cases[] = {
        {{"text/plain", "UTF8_STRING"}, CLIPKIND_TEXT, "\xFC"},
        {{"text/plain"}, CLIPKIND_TEXT, "\xC3\xBC"},
        {{"STRING", "text/html"}, CLIPKIND_NONE, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.targets[0]);
        peer.OwnClipboard({c.targets, "\xC3\xBC"});
        vcClipboardData data = {};
        int32_t kind = -1;
        ASSERT_EQ(X11GetClipboard(nullptr, &data, &kind), 0);
        EXPECT_EQ(kind, c.kind);
        // A dash stands for a null text on both sides, so a missing text and an empty one stay
        // apart.
        EXPECT_EQ(data.text ? std::string(data.text) : "-", c.text ? c.text : "-");
        FreeHostMem(data.text);
    }
    // A peek learns the kind without the data.
    peer.OwnClipboard({{"image/png"}, "not read"});
    int32_t kind = 0;
    ASSERT_EQ(X11PeekClipboard(nullptr, &kind), 0);
    EXPECT_EQ(kind, CLIPKIND_PICTURE);
    // The kind came from the list of targets alone; the offered bytes are not a PNG and were never
    // asked for.
    EXPECT_EQ(peer.DataRequests(), 0);
    // Nobody owns the clipboard.
    XSetSelectionOwner(test_, XInternAtom(test_, "CLIPBOARD", False), None, CurrentTime);
    // Makes the server handle the release before the window asks on its own connection.
    XSync(test_, False);
    vcClipboardData data = {};
    kind = -1;
    EXPECT_EQ(X11GetClipboard(nullptr, &data, &kind), 0);
    EXPECT_EQ(kind, CLIPKIND_NONE);
    EXPECT_EQ(data.text, nullptr);
}

TEST_F(X11ClipboardTest, IncrTransfersArriveWhole) {
    SelectionPeer peer(server());
    ASSERT_TRUE(peer.ok());
    std::string big(1 << 20, 0);
    // A run of 26 letters does not divide either chunk size: 65536 leaves 16 and 4000 leaves 22. A
    // chunk that is lost, repeated or swapped therefore breaks the pattern.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 26);
    struct Case {
        size_t chunk;
        bool touchOther;
    };
    // One MiB is 16 full chunks of 65536, but 262 chunks of 4000 and a last one of 576, so both an
    // even and an uneven end are covered.
    for (const Case& c : {Case{65536, false}, Case{4000, true}}) {
        SCOPED_TRACE(c.chunk);
        SelectionPeer::Offer offer = {{"UTF8_STRING"}, big};
        offer.incrChunk = c.chunk;
        offer.touchOther = c.touchOther;
        peer.OwnClipboard(offer);
        const std::string text = ReadText();
        EXPECT_EQ(text.size(), big.size());
        // Compared inside EXPECT_TRUE, so a mismatch does not print two texts of a megabyte.
        EXPECT_TRUE(text == big);
        EXPECT_EQ(peer.IncrSent(), big.size());
    }
}

TEST_F(X11ClipboardTest, OwnersThatFailGiveTheirCodes) {
    SelectionPeer peer(server());
    ASSERT_TRUE(peer.ok());
    // Shortens the wait for an owner, so the silent one costs a fraction of a second.
    GetX11WindowState()->clipboardWaitMs = 300;
    struct Case {
        SelectionPeer::Offer offer;
        vcErrorCode code;
    };
    SelectionPeer::Offer silent = {{"UTF8_STRING"}, "x"};
    silent.answer = false;
    SelectionPeer::Offer refusing = {{"UTF8_STRING"}, "x"};
    refusing.refuseData = true;
    // Starts like a PNG signature but is no valid file: the transfer succeeds and the decoding
    // fails, hence a picture code instead of ERR_CLIPREAD.
    SelectionPeer::Offer broken = {{"image/png"}, "\x89PNG broken"};
    const Case cases[] = {{silent, ERR_CLIPREAD}, {refusing, ERR_CLIPREAD}, {broken, ERR_LOADPICTURE2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        peer.OwnClipboard(c.offer);
        vcClipboardData data = {};
        int32_t kind = -1;
        // A silent owner never answers: the read ends by its own bound.
        EXPECT_EQ(X11GetClipboard(nullptr, &data, &kind), c.code);
        EXPECT_EQ(kind, CLIPKIND_NONE);
        EXPECT_EQ(data.text, nullptr);
        EXPECT_EQ(data.bitmap, nullptr);
        // The read is over: a late answer changes nothing.
        EXPECT_EQ(display_->record()->read.inProgress, 0u);
    }
    EXPECT_NE(std::string(GetErrorState()->messageBuffer).find("vellacort"), std::string::npos);
}

TEST_F(X11ClipboardTest, PicturesThatCannotPassTheTemporaryFileGiveTheirCodes) {
    SelectionPeer peer(server());
    ASSERT_TRUE(peer.ok());
    // AlphaPng also leaves alpha.png in dir_, which is why that one name is expected in the
    // directory at the end.
    peer.OwnClipboard({{"image/png"}, AlphaPng()});
    const std::string missing = dir_.file("missing");
    const auto tempDir = [](const std::string& path) {
        CopyStringBounded(GetSysInfoState()->tempDirPath, sizeof GetSysInfoState()->tempDirPath, path.c_str());
    };
    tempDir(dir_.path());
    struct Case {
        const char* name;
        std::function<void()> set, undo;
        vcErrorCode code;
    };
    rlimit saved = {};
    getrlimit(RLIMIT_FSIZE, &saved);
    const Case cases[] = {
        {"no temporary directory",
         [&] { tempDir(missing); }, [&] { tempDir(dir_.path()); }, ERR_WRITEFILE},
        // A full disk: writes stop after a few bytes.
        {"short write",
         [] {
             // By default SIGXFSZ ends the process when a write passes the size limit. Ignored, it
             // lets the write fail with an error that the code can report.
             std::signal(SIGXFSZ, SIG_IGN);
             // Only the soft limit is 16 bytes. The hard limit stays high, so the saved value can
             // be set again.
             rlimit small = {16, RLIM_INFINITY};
             setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] {
             // The limit is lifted before the signal gets its default action back; the other way
             // round, a write in between could end the process.
             setrlimit(RLIMIT_FSIZE, &saved);
             std::signal(SIGXFSZ, SIG_DFL);
         },
         ERR_WRITE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetErrorString("");
        vcClipboardData data = {};
        int32_t kind = -1;
        c.set();
        const vcErrorCode result = X11GetClipboard(nullptr, &data, &kind);
        // Undone before any check, because the file size limit holds for the whole process and
        // would also hit test output written to a file.
        c.undo();
        EXPECT_EQ(result, c.code);
        EXPECT_EQ(kind, CLIPKIND_NONE);
        EXPECT_EQ(data.bitmap, nullptr);
        EXPECT_EQ(data.alpha, nullptr);
        if (c.code == ERR_WRITEFILE) {
            EXPECT_NE(std::string(GetErrorState()->messageBuffer).find(missing), std::string::npos);
        }
    }
    // Keeps the temporary path from pointing into dir_ after the test.
    ResetSysInfoState();
    // Nothing is left behind in the temporary directory.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"alpha.png"});
}

TEST_F(X11ClipboardTest, ShortMemoryFailsAReadOrAnOfferCleanly) {
    SelectionPeer peer(server());
    ASSERT_TRUE(peer.ok());
    const std::string png = AlphaPng();
    struct Case {
        const char* name;
        std::function<vcErrorCode()> run;
        std::set<vcErrorCode> codes;  // every one shows up for some failing allocation
        std::set<vcErrorCode> also;   // may show up too
    };
    const auto read = [](int32_t wanted) {
        vcClipboardData data = {};
        int32_t kind = -1;
        const vcErrorCode err = X11GetClipboard(nullptr, &data, &kind);
        // Any failure must report CLIPKIND_NONE, also when the format was already known as the
        // allocation failed.
        EXPECT_EQ(kind, err ? CLIPKIND_NONE : wanted);
        FreeHostMem(data.text);
        if (data.bitmap) FreeColorBitMap(data.bitmap);
        if (data.alpha) FreeAlphaChannel(data.alpha);
        EXPECT_EQ(err == 0, wanted == CLIPKIND_TEXT ? data.text != nullptr : data.bitmap && data.alpha);
        return err;
    };
    const Case cases[] = {
        {"text read", [&] { return read(CLIPKIND_TEXT); }, {ERR_MEM}, {}},
        // The temporary file cannot be made or opened without memory.
        {"picture read", [&] { return read(CLIPKIND_PICTURE); }, {ERR_MEM, ERR_BITMAP, ERR_ALLOCALPHA},
         {ERR_WRITEFILE, ERR_READFILE}},
        {"text offer",
         [] {
             vcClipboardData data = {};
             data.text = const_cast<char*>("\xE4");
             return X11SetClipboard(CLIPKIND_TEXT, &data);
         },
         {ERR_MEM},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ERR_ALLOCALPHA is listed only for the picture read, so it picks which offer the peer
        // makes.
        if (c.codes.count(ERR_ALLOCALPHA)) peer.OwnClipboard({{"image/png"}, png});
        else peer.OwnClipboard({{"UTF8_STRING"}, "text"});
        AwaitOwner(display_->window());
        std::set<vcErrorCode> seen;
        // Fails the first allocation, then the second, and so on, until a run succeeds. If a run
        // makes three allocations and needs them all, n = 1 to 3 fail and n = 4 ends the loop.
        for (int64_t n = 1;; ++n) {
            FailHostAllocationAt(n);
            const vcErrorCode err = c.run();
            // Switched off before the checks, so that their own allocations cannot fail.
            FailHostAllocationAt(0);
            if (err == 0) break;
            ASSERT_TRUE(c.codes.count(err) || c.also.count(err)) << err << " at allocation " << n;
            if (c.codes.count(err)) seen.insert(err);
        }
        // Each required code must have turned up at least once; codes from also are tolerated but
        // not collected.
        EXPECT_EQ(seen, c.codes);
    }
}

TEST_F(X11ClipboardTest, RequestsAreServedAsOfferedAndRefusedWithoutAnOffer) {
    SelectionPeer peer(server());
    ASSERT_TRUE(peer.ok());
    // The peer and the window share this thread, so Request is given a way to let the window
    // handle its events.
    const auto serve = [] { PumpUntil([] { return true; }); };
    const Atom targets = XInternAtom(test_, "TARGETS", False);
    const Atom utf8 = XInternAtom(test_, "UTF8_STRING", False);
    ASSERT_EQ(X11ClearClipboard(), 0);
    SelectionPeer::Answer a = peer.Request("TARGETS", "VC_ANSWER", serve);
    ASSERT_TRUE(a.notified);
    EXPECT_EQ(a.type, XA_ATOM);
    // After a clear the window still answers TARGETS, with a zero where a format would stand.
    // Asking for text is then refused, which a selection notice says with the property None.
    EXPECT_EQ(a.items, (std::vector<long>{long(targets), 0}));
    a = peer.Request("UTF8_STRING", "VC_ANSWER", serve);
    ASSERT_TRUE(a.notified);
    EXPECT_EQ(a.property, None);

    vcClipboardData data = {};
    data.text = const_cast<char*>("hi");
    ASSERT_EQ(X11SetClipboard(CLIPKIND_TEXT, &data), 0);
    a = peer.Request("TARGETS", "VC_ANSWER", serve);
    EXPECT_EQ(a.items, (std::vector<long>{long(targets), long(utf8)}));
    // Old clients name no property: the answer goes into the target's.
    a = peer.Request("UTF8_STRING", "", serve);
    ASSERT_TRUE(a.notified);
    EXPECT_EQ(a.property, utf8);
    EXPECT_EQ(a.type, utf8);
    EXPECT_EQ(a.items, (std::vector<long>{'h', 'i'}));
}

TEST_F(X11ClipboardTest, ClipboardChangeIsPostedWhenTheDisplayWantsIt) {
    SelectionPeer peer(server());
    ASSERT_TRUE(peer.ok());
    for (bool handler : {false, true}) {
        SCOPED_TRACE(handler);
        display_->d.handlers[HANDLER_CLIPBOARDCHANGE].function = handler ? 3 : -1;
        peer.OwnClipboard({{"UTF8_STRING"}, "x"});
        // With a handler the wait ends as soon as the event is there. Without one it runs its full
        // time, since only waiting can show that nothing comes, so it is kept to 300 ms.
        PumpUntil([] { return HasType(EVENTTYPE_CLIPBOARD); }, handler ? 3000 : 300);
        EXPECT_EQ(OfTypes(QueuedEvents(), {EVENTTYPE_CLIPBOARD}).size(), handler ? 1u : 0u);
        // Drops what is queued, so the offer below is counted on its own.
        Forget();
        // The program's own offer counts too.
        vcClipboardData data = {};
        data.text = const_cast<char*>("own");
        ASSERT_EQ(X11SetClipboard(CLIPKIND_TEXT, &data), 0);
        PumpUntil([] { return HasType(EVENTTYPE_CLIPBOARD); }, handler ? 3000 : 300);
        EXPECT_EQ(OfTypes(QueuedEvents(), {EVENTTYPE_CLIPBOARD}).size(), handler ? 1u : 0u);
        Forget();
    }
}

}  // namespace
}  // namespace x11test
