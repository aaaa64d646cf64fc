/*
 * Tests the lists that tie plugins to the capabilities they serve, and how file and directory
 * streams use them. Plugins come from the fake adapter, are registered by address under a
 * capability bit, and are then counted in the lists or reached by opening a stream. The later
 * tests unregister plugins while streams are open or while a list is being walked. All lists and
 * fake state are process-wide, so the fixture clears them around each test.
 */
#include "core/streams/adapters.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/applet/applet.h"
#include "core/streams/dir_stream.h"
#include "core/streams/file_stream.h"
#include "fake_adapter.h"

namespace {

// Registered nodes point at plugin records on a test's own stack, so nothing registered may carry
// over into the next test. Clearing beforehand also covers leftovers from tests outside this
// fixture.
class AdapterRegistry : public ::testing::Test {
protected:
    void SetUp() override { fake::ResetAll(); }
    void TearDown() override { fake::ResetAll(); }
};

// Counts the nodes that refer to one plugin. The capability must be one that has a list, since
// GetLoaderList returns null for others and the result is dereferenced here. Passing a null info
// counts nodes that refer to no plugin.
int CountNodes(uint32_t capability, const vcPluginInfo* info) {
    int n = 0;
    for (vcAdapterNode* node = *GetLoaderList(capability); node; node = node->next) n += node->info == info;
    return n;
}

TEST_F(AdapterRegistry, ListsExistOnlyForLoaderAndAdapterBits) {
    vcPluginInfo info = fake::MakeAdapter("a");
    // A library capability has no loader list, so registering under it is a usage error rather
    // than a silent success.
    EXPECT_EQ(RegisterAdapter(&info, PLUGINCAPS_LIBRARY), ERR_WRONGUSAGE);
    EXPECT_EQ(GetLoaderList(PLUGINCAPS_LIBRARY), nullptr);
    const uint32_t caps[] = {PLUGINCAPS_IMAGE, PLUGINCAPS_ANIM, PLUGINCAPS_SOUND, PLUGINCAPS_VIDEO,
                             PLUGINCAPS_FILEADAPTER, PLUGINCAPS_DIRADAPTER, PLUGINCAPS_NETWORKADAPTER};
    for (uint32_t cap : caps) {
        EXPECT_EQ(RegisterAdapter(&info, cap), 0) << cap;
        EXPECT_EQ(CountNodes(cap, &info), 1) << cap;
    }
}

TEST_F(AdapterRegistry, OldAppletIsRefusedWithVersionInMessage) {
    vcApplet applet = {};
    // An applet compiled for 5.3 is below the 6.0 that adapters ask for, and the message carries
    // the required version, not the applet's. The limit is inclusive: 6.0 itself is accepted
    // further down.
    applet.versionCheck = 1;
    applet.compiledMajor = 5;
    applet.compiledMinor = 3;
    SetVersionCheckApplet(&applet);
    vcPluginInfo info = fake::MakeAdapter("a");
    EXPECT_EQ(RegisterAdapter(&info, PLUGINCAPS_FILEADAPTER), ERR_OLDAPPLET);
    EXPECT_STREQ(GetErrorState()->messageBuffer, "6.0");
    // The refusal comes before anything is linked, so the list is still empty.
    EXPECT_EQ(*GetLoaderList(PLUGINCAPS_FILEADAPTER), nullptr);
    applet.compiledMajor = 6;
    applet.compiledMinor = 0;
    EXPECT_EQ(RegisterAdapter(&info, PLUGINCAPS_FILEADAPTER), 0);
}

TEST_F(AdapterRegistry, UnregisterRemovesEveryNodeOfThePlugin) {
    vcPluginInfo a = fake::MakeAdapter("a");
    vcPluginInfo b = fake::MakeAdapter("b");
    ASSERT_EQ(RegisterAdapter(&a, PLUGINCAPS_FILEADAPTER), 0);
    ASSERT_EQ(RegisterAdapter(&b, PLUGINCAPS_FILEADAPTER), 0);
    // Registering a plugin twice gives it two nodes; the single unregister below has to remove
    // both and leave the node of b between them alone.
    ASSERT_EQ(RegisterAdapter(&a, PLUGINCAPS_FILEADAPTER), 0);
    UnregisterAdapter(&a, PLUGINCAPS_FILEADAPTER);
    EXPECT_EQ(CountNodes(PLUGINCAPS_FILEADAPTER, &a), 0);
    EXPECT_EQ(CountNodes(PLUGINCAPS_FILEADAPTER, &b), 1);
    UnregisterAdapter(&b, PLUGINCAPS_LIBRARY);  // no list: nothing happens
}

TEST_F(AdapterRegistry, FlagsGoToTheCapabilityWord) {
    vcPluginInfo info = fake::MakeAdapter("a");
    EXPECT_EQ(SetAdapterFlags(&info, PLUGINCAPS_FILEADAPTER, 3), 0);
    EXPECT_EQ(SetAdapterFlags(&info, PLUGINCAPS_DIRADAPTER, 1), 0);
    // The vector capability has no flag word here: setting 7 reports success, yet reading it back
    // gives 0.
    EXPECT_EQ(SetAdapterFlags(&info, PLUGINCAPS_VECTOR, 7), 0);
    EXPECT_EQ(info.fileAdapterFlags, 3u);
    EXPECT_EQ(info.dirAdapterFlags, 1u);
    EXPECT_EQ(GetAdapterFlags(&info, PLUGINCAPS_VECTOR), 0u);
}

TEST_F(AdapterRegistry, StreamNamesAndFlagsComeFromTheServingAdapter) {
    vcPluginInfo info = fake::MakeAdapter("fakefs");
    ASSERT_EQ(RegisterAdapter(&info, PLUGINCAPS_FILEADAPTER), 0);
    fake::State().files["pipe"] = "data";
    // With noSeek set, the fake FOpen puts bit 0x2 into the flag word passed to it, and that bit
    // is what GetFileStreamFlags returns below.
    fake::State().noSeek = true;
    vcFileStream* stream = OpenFileStream("pipe", FILESTREAM_READ | FILESTREAM_ADAPTERS, nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_STREQ(GetFileAdapterName(stream), "fakefs");
    EXPECT_EQ(GetFileStreamFlags(stream), 0x2u);
    EXPECT_EQ(IsStreamFile(stream), 1);
    CloseFileStream(stream);
}

// An adapter that unregisters while a file and a directory it serves are
// open: both stay readable, and go through it to the end.
TEST_F(AdapterRegistry, StreamsOutliveTheirAdaptersUnregistration) {
    vcPluginInfo info = fake::MakeAdapter("fakefs");
    ASSERT_EQ(RegisterAdapter(&info, PLUGINCAPS_FILEADAPTER), 0);
    ASSERT_EQ(RegisterAdapter(&info, PLUGINCAPS_DIRADAPTER), 0);
    fake::State().files["spf:x"] = "first\nsecond\n";
    fake::State().dirEntries = {"a", "b/"};
    vcFileStream* file = OpenFileStream("spf:x", FILESTREAM_READ | FILESTREAM_ADAPTERS, nullptr);
    vcDirStream* dir = OpenDirStream("fake:", DIRSTREAM_READ | DIRSTREAM_ADAPTERS, nullptr);
    ASSERT_NE(file, nullptr);
    ASSERT_NE(dir, nullptr);

    UnregisterAdapter(&info, PLUGINCAPS_FILEADAPTER);
    UnregisterAdapter(&info, PLUGINCAPS_DIRADAPTER);
    EXPECT_EQ(*GetLoaderList(PLUGINCAPS_FILEADAPTER), nullptr);

    char line[16] = {};
    // The line is returned with its newline, hence 6 bytes. One byte less than the buffer is
    // offered, so the zero from its initialisation still ends the text.
    EXPECT_EQ(ReadStreamUntil(file, line, sizeof line - 1, '\n'), 6u);
    EXPECT_STREQ(line, "first\n");
    EXPECT_STREQ(GetFileAdapterName(file), "fakefs");
    const char* name = nullptr;
    uint32_t isDirectory = 0;
    ASSERT_EQ(NextDirStreamEntry(dir, 0, &name, &isDirectory, nullptr), 1);
    EXPECT_STREQ(name, "a");
    ASSERT_EQ(NextDirStreamEntry(dir, 0, &name, &isDirectory, nullptr), 1);
    EXPECT_STREQ(name, "b/");
    EXPECT_EQ(isDirectory, 1u);
    EXPECT_EQ(NextDirStreamEntry(dir, 0, &name, &isDirectory, nullptr), 0);
    EXPECT_STREQ(GetDirAdapterName(dir), "fakefs");
    CloseDirStream(dir);
    CloseFileStream(file);

    // Unregistered, it serves nothing new.
    EXPECT_EQ(OpenFileStream("spf:x", FILESTREAM_READ | FILESTREAM_ADAPTERS, nullptr), nullptr);
}

// Adapters whose callbacks unregister plugins while the list is walked:
// the walk goes on to the plugins still listed and never calls one that
// left.
vcPluginInfo* gLeaving[2];

// Removes the node the walk is standing on and the one right after it, then declines the file so
// that the walk has to carry on from there.
void* FOpenUnregistering(const char*, int32_t, vcTagItem*) {
    for (vcPluginInfo* info : gLeaving) UnregisterAdapter(info, PLUGINCAPS_FILEADAPTER);
    return nullptr;
}

// Stays 0 unless the walk still calls the second plugin after the first has unregistered it.
int32_t gCalledAfterLeaving = 0;

void* FOpenCounting(const char*, int32_t, vcTagItem*) {
    ++gCalledAfterLeaving;
    return nullptr;
}

TEST_F(AdapterRegistry, WalksSurviveCallbacksThatUnregister) {
    vcPluginInfo first = fake::MakeAdapter("first");
    vcPluginInfo second = fake::MakeAdapter("second");
    vcPluginInfo serving = fake::MakeAdapter("serving");
    first.FOpen = FOpenUnregistering;
    second.FOpen = FOpenCounting;
    gLeaving[0] = &first;
    gLeaving[1] = &second;
    gCalledAfterLeaving = 0;
    // The order of registration matters: the first plugin must be tried before the second for the
    // removal to happen ahead of the second's turn. The third keeps the normal FOpen and is the
    // one that can find the file.
    for (vcPluginInfo* info : {&first, &second, &serving})
        ASSERT_EQ(RegisterAdapter(info, PLUGINCAPS_FILEADAPTER), 0);
    fake::State().files["spf:x"] = "data";

    vcFileStream* stream = OpenFileStream("spf:x", FILESTREAM_READ | FILESTREAM_ADAPTERS, nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_STREQ(GetFileAdapterName(stream), "serving");
    EXPECT_EQ(gCalledAfterLeaving, 0) << "a plugin that left during the walk is passed by";
    CloseFileStream(stream);
    // The walk over, the nodes of the plugins that left are gone.
    EXPECT_EQ(CountNodes(PLUGINCAPS_FILEADAPTER, &first), 0);
    EXPECT_EQ(CountNodes(PLUGINCAPS_FILEADAPTER, &second), 0);
    EXPECT_EQ(CountNodes(PLUGINCAPS_FILEADAPTER, &serving), 1);
    // No node without a plugin remains either, so nodes of departed plugins are unlinked and not
    // merely blanked.
    EXPECT_EQ(CountNodes(PLUGINCAPS_FILEADAPTER, nullptr), 0);
}

}  // namespace
