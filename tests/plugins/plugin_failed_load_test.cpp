// Plugins that enter adapter lists and install themselves as adapters from
// InitPlugin, then fail their load: the freed record is left nowhere, and
// the adapters they replaced come back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/runtime/run_state.h"
#include "core/streams/dir_stream.h"
#include "core/streams/file_stream.h"
#include "display/events/intervals.h"
#include "display/requesters.h"
#include "media/audio/audio_engine.h"
#include "media/codecs/image_source.h"
#include "plugin_fixture.h"
#include "surface/display.h"

namespace {

constexpr uint32_t kListCaps[] = {PLUGINCAPS_IMAGE,       PLUGINCAPS_ANIM,       PLUGINCAPS_SOUND,
                                  PLUGINCAPS_VIDEO,       PLUGINCAPS_FILEADAPTER, PLUGINCAPS_DIRADAPTER,
                                  PLUGINCAPS_NETWORKADAPTER};

// Earlier adapters, in-process, that a failed plugin must leave in place.
class PluginFailedLoad : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        SetRuntimeAttrs(nullptr, RTATTR_PRELOAD, 1u, 0u);
        GetPreloadState()->startupPhase = 1;
        display.capabilities = PLUGINCAPS_DISPLAYADAPTER;
        timer.capabilities = PLUGINCAPS_TIMERADAPTER;
        requester.capabilities = PLUGINCAPS_REQUESTERADAPTER;
        audio.capabilities = PLUGINCAPS_AUDIOADAPTER;
        files.capabilities = PLUGINCAPS_FILEADAPTER;
        files.moduleName = "files";
        GetDisplayListState()->displayAdapter = &display;
        GetIntervalState()->timerAdapter = &timer;
        GetRequesterAdapterState()->adapter = &requester;
        GetRequesterAdapterState()->flags = REQADAPTER_SYSTEM | REQADAPTER_FILE;
        GetAudioEngineState()->audioAdapter = &audio;
        ASSERT_EQ(RegisterAdapter(&files, PLUGINCAPS_FILEADAPTER), 0);
    }
    void TearDown() override {
        unsetenv("VC_KIT_FAIL");
        GetDisplayListState()->displayAdapter = nullptr;
        GetIntervalState()->timerAdapter = nullptr;
        *GetRequesterAdapterState() = {};
        GetAudioEngineState()->audioAdapter = nullptr;
        GetPreloadState()->startupPhase = 0;
        PluginTest::TearDown();
    }

    vcPluginInfo display = {}, timer = {}, requester = {}, audio = {}, files = {};
};

TEST_F(PluginFailedLoad, EveryFailureLeavesNoListEntryAndPutsEarlierAdaptersBack) {
    struct Case {
        const char* kind;
        vcErrorCode code;
    };
    const Case cases[] = {
        {"refuse", ERR_LOADPLUGIN},   // InitPlugin answers 0
        {"name", ERR_LOADPLUGIN},     // module name other than the file's
        {"newer", ERR_NEWVCPLUGIN},   // asks for a newer host
        {"symbol", ERR_PLUGINSYMBOL}, // promised entry points missing
    };
    const std::string path = Install("kitfailing", "kitfailing.vcp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        setenv("VC_KIT_FAIL", c.kind, 1);
        std::remove(log.path().c_str());
        uint32_t caps = 0;
        vcPluginHandle* handle = nullptr;
        ASSERT_EQ(OpenPluginBinary(path.c_str(), &caps, &handle), c.code);
        // It did get in everywhere before failing.
        std::vector<std::string> events = log.Events("kitfailing");
        for (const char* entered : {"register 4 0", "register 16384 0", "register 262144 0", "display 0", "timer 0",
                                    "requester 0", "audio 0"})
            EXPECT_NE(std::find(events.begin(), events.end(), entered), events.end())
                << entered << " in " << ::testing::PrintToString(events);

        for (uint32_t cap : kListCaps) {
            for (vcAdapterNode* n = *GetLoaderList(cap); n; n = n->next) EXPECT_EQ(n->info, &files) << cap;
        }
        EXPECT_EQ(GetDisplayListState()->displayAdapter, &display);
        EXPECT_EQ(GetIntervalState()->timerAdapter, &timer);
        EXPECT_EQ(GetRequesterAdapterState()->adapter, &requester);
        EXPECT_EQ(GetRequesterAdapterState()->flags, uint32_t{REQADAPTER_SYSTEM | REQADAPTER_FILE});
        EXPECT_EQ(GetAudioEngineState()->audioAdapter, &audio);

        // The walkers of the lists read nothing freed.
        EXPECT_EQ(ProbeImageFile("x.spi", nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(OpenFileStream("spf:x", FILESTREAM_READ | FILESTREAM_ADAPTERS, nullptr), nullptr);
        EXPECT_EQ(OpenDirStream("spf:x", DIRSTREAM_READ | DIRSTREAM_ADAPTERS, nullptr), nullptr);
    }
}

// An unloaded plugin goes from every list and every adapter it was.
TEST_F(PluginFailedLoad, UnloadingTakesThePluginOutOfEveryListAndAdapter) {
    const std::string path = Install("kitdisplay", "kitdisplay.vcp");
    uint32_t caps = 0;
    vcPluginHandle* handle = nullptr;
    ASSERT_EQ(OpenPluginBinary(path.c_str(), &caps, &handle), 0);
    vcPluginInfo* info = GetPluginInfo(handle);
    for (uint32_t cap : kListCaps) ASSERT_EQ(RegisterAdapter(info, cap), 0);
    GetDisplayListState()->displayAdapter = info;
    UnloadPlugin(handle);
    for (uint32_t cap : kListCaps) {
        for (vcAdapterNode* n = *GetLoaderList(cap); n; n = n->next) EXPECT_EQ(n->info, &files) << cap;
    }
    EXPECT_EQ(GetDisplayListState()->displayAdapter, nullptr);
    EXPECT_EQ(GetIntervalState()->timerAdapter, &timer);
}

}  // namespace
