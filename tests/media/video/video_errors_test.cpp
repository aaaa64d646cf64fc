// Failures of the player: files no decoder takes (with the native back end
// tried on a host file or on a temporary copy, which is removed again), a
// start position the decoder refuses, threads that cannot start, and a
// seek of a video stopped in a layer that shows nowhere, locks and signals
// that cannot be made.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <set>
#include <string>
#include <type_traits>

#include "core/host/sysinfo.h"
#include "core/host/threads.h"
#include "core/streams/virtual_names.h"
#include "core/vm/errors.h"
#include "core/vm/state.h"
#include "media/video/video_fixture.h"
#include "support/paths.h"

namespace videotest {
namespace {

int FailingCreate(pthread_t*, const pthread_attr_t*, vcThreadRoutine, void*) { return -1; }

// Temporary files of this run that end in the extension.
int TempFilesEndingIn(const std::string& ext) {
    int n = 0;
    if (DIR* dir = opendir(GetSysInfoState()->tempDirPath)) {
        while (dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name.rfind("vellacort.", 0) == 0 && name.size() > ext.size() &&
                name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
                ++n;
        }
        closedir(dir);
    }
    return n;
}

class VideoErrors : public VideoPlayerTest {
protected:
    vcErrorCode OpenNamed(const std::string& name, const char* loaders, char* temp = nullptr, size_t size = 0) {
        uint32_t w, h, d, s;
        intptr_t k;
        vcVideoHandle* opened = nullptr;
        const vcErrorCode err =
            OpenVideoPlayer(name.c_str(), loaders, nullptr, temp, size, &opened, &w, &h, &d, &s, &k);
        if (!err) CloseVideoPlayer(opened);
        return err;
    }
    vctest::TempDir dir;
};

TEST_F(VideoErrors, FilesNoDecoderTakesGiveTheirCodes) {
    vctest::WriteFile(dir.file("clip.zzv"), std::string(100, 'x'));
    vctest::WriteFile(dir.file("box.bin"), "head" + std::string(100, 'x'));
    char chunk[2048];
    ASSERT_TRUE(MakeChunkFileName("linked.zzv", chunk, sizeof chunk, 4, 100, 0, dir.file("box.bin").c_str()));
    struct Case {
        std::string name;
        const char* loaders;
        vcErrorCode code;
    };
    const Case cases[] = {
        {dir.file("missing.zzv"), "native", ERR_READFILE},
        {dir.file("clip.zzv"), "native", ERR_LOADVIDEO},
        {dir.file("clip.zzv"), "inbuilt", ERR_LOADVIDEO},
        {chunk, nullptr, ERR_LOADVIDEO},  // copied for the native back end first
        {"clip.fake", "inbuilt", ERR_LOADVIDEO},  // the plugin is not on the list
    };
    const int before = TempFilesEndingIn(".zzv");
    for (const Case& c : cases) {
        char temp[1024] = "unchanged";
        EXPECT_EQ(OpenNamed(c.name, c.loaders, temp, sizeof temp), c.code) << c.name << " " << c.loaders;
        EXPECT_STREQ(temp, "") << c.name;
    }
    EXPECT_EQ(TempFilesEndingIn(".zzv"), before);
    EXPECT_EQ(OpenNamed("clip.fake", "fakevideo.vcp"), 0);
}

TEST_F(VideoErrors, SoundtracksTheOutputsDoNotPlayRefuseTheVideo) {
    Frames({0.0});
    struct Case {
        uint32_t channels, rate;
        vcErrorCode code;
    };
    const Case cases[] = {
        {3, 8000, ERR_LOADVIDEO}, {1, 0, ERR_LOADVIDEO},         {2, 255, ERR_LOADVIDEO},
        {2, 768001, ERR_LOADVIDEO}, {1, 0xFFFFFFFFu, ERR_LOADVIDEO}, {2, 8000, 0}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels at " + std::to_string(c.rate));
        decoder.channels = c.channels;
        decoder.rate = c.rate;
        EXPECT_EQ(OpenNamed("clip.fake", nullptr), c.code);
    }
}

TEST_F(VideoErrors, AStartPositionTheDecoderRefusesGives1233) {
    Frames({0.0, 0.04});
    decoder.failSeek = true;
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(SeekVideoPlayer(handle, 40), 0);
    EXPECT_EQ(Start(), ERR_SEEKRANGE);
    EXPECT_EQ(Player()->display, nullptr);
    // The position is spent: the next start plays from the beginning.
    EXPECT_EQ(Start(), 0);
    EXPECT_TRUE(WaitShown(ColorOf(0)));
}

TEST_F(VideoErrors, ThreadsThatCannotStartGive1287) {
    Frames({0.0});
    ASSERT_EQ(Open(), 0);
    GetThreadState()->createThread = FailingCreate;
    EXPECT_EQ(Start(), ERR_THREAD);
    ResetThreadState();
    EXPECT_EQ(Player()->decoderThread, nullptr);
    EXPECT_EQ(Player()->display, nullptr);
    EXPECT_EQ(Start(), 0);
    EXPECT_TRUE(WaitShown(ColorOf(0)));
}

TEST_F(VideoErrors, LocksAndSignalsThatCannotBeMadeGiveTheirCodes) {
    Frames({0.0});
    // Each allocation of an open failing in turn: a lock gives 1298, the
    // flush-done signal 1359, a record 1000; the leak checker sees that
    // every failure frees what was made before it.
    std::set<vcErrorCode> codes;
    for (int64_t n = 1; n < 200; ++n) {
        FailHostAllocationAt(n);
        const vcErrorCode err = Open();
        FailHostAllocationAt(0);
        if (!err) break;
        codes.insert(err);
    }
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(codes, (std::set<vcErrorCode>{ERR_MEM, ERR_SEMAPHORE, ERR_SIGNAL}));
    // A start makes the video queue's lock first.
    FailHostAllocationAt(1);
    EXPECT_EQ(Start(), ERR_SEMAPHORE);
    FailHostAllocationAt(0);
    EXPECT_EQ(Player()->display, nullptr);
    EXPECT_EQ(Player()->decoderThread, nullptr);
    ASSERT_EQ(Start(), 0);
    EXPECT_TRUE(WaitShown(ColorOf(0)));
}

TEST_F(VideoErrors, ASeekOfAVideoStoppedInALayerThatShowsNowhereGives1066) {
    Frames({0.0});
    ASSERT_EQ(Open(), 0);
    int layer = 0;
    SetVideoPlayerLayer(handle, reinterpret_cast<vcLayer*>(&layer));
    EXPECT_EQ(SeekVideoPlayer(handle, 0), ERR_INTERNAL);
    EXPECT_EQ(Player()->slots[0].pixels, nullptr);
    SetVideoPlayerLayer(handle, nullptr);
}

TEST_F(VideoErrors, PicturesADecoderCannotHaveMadeAreDropped) {
    // The decoder raises on a state whose script waits in a protected run on
    // this thread, as a playing applet's does.
    vcState* L = OpenVM();
    ASSERT_NE(L, nullptr);
    decoder.raiseOn = L;
    using Spoil = void (*)(vctest::FakeVideoFrame*);
    struct Row {
        const char* what;
        bool directRGB;
        Spoil spoil;  // null: the picture the others must show
    };
    const Spoil leave = [](vctest::FakeVideoFrame* f) { f->leavePlanes = true; };
    const Spoil raise = [](vctest::FakeVideoFrame* f) { f->raise = true; };
    const Row rows[] = {
        {"good", false, nullptr},
        {"planes left empty", false, leave},
        {"negative pitch", false, [](vctest::FakeVideoFrame* f) { f->lumaPitch = -8; }},
        {"pitch shorter than a row", false, [](vctest::FakeVideoFrame* f) { f->lumaPitch = 4; }},
        {"script error raised", false, raise},
        {"good", true, nullptr},
        {"pitch left empty", true, leave},
        {"script error raised", true, raise},
    };
    uint32_t good = 0;
    using Self = std::remove_pointer_t<decltype(this)>;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.what) + (row.directRGB ? " (direct RGB)" : " (YUV)"));
        // The spoilt picture comes first and last, a good one between.
        Frames({0.0, 0.04, 0.08});
        decoder.directRGB = row.directRGB;
        decoder.frames[1].color = 0xC0C0C0;
        decoder.frames[0].color = decoder.frames[2].color = row.spoil ? 0x202020 : 0xC0C0C0;
        if (row.spoil) {
            row.spoil(&decoder.frames[0]);
            row.spoil(&decoder.frames[2]);
        }
        ASSERT_EQ(Open(), 0);
        ASSERT_EQ(Start(), 0);
        struct Wait {
            Self* test;
            bool spoilt;
            uint32_t good;
            bool shown = false, ended = false;
        } wait{this, row.spoil != nullptr, good};
        const vcErrorCode err = RunProtected(
            L,
            [](vcState*, void* data) {
                auto* w = static_cast<Wait*>(data);
                Self* t = w->test;
                t->clock.Set(kStart + 0.04 + kJustAfter);
                w->shown = WaitFor([&] { return t->Shown() != 0 && (!w->spoilt || t->Shown() == w->good); });
                t->clock.Set(kStart + 0.2);
                w->ended = WaitFor([&] { return t->Player()->ended.load() != 0; });
            },
            &wait);
        EXPECT_EQ(err, 0);
        EXPECT_TRUE(wait.shown);
        EXPECT_TRUE(wait.ended);
        if (!row.spoil) good = Shown();
        EXPECT_EQ(Shown(), good);
        StopVideoPlayer(handle, display, 1);
        CloseVideoPlayer(handle);
        handle = nullptr;
        FreePendingVideoFrames(display);
        EXPECT_EQ(decoder.livePackets.load(), 0);
    }
    CloseVM(L);
}

}  // namespace
}  // namespace videotest
