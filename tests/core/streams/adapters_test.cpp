#include "core/streams/adapters.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/applet/applet.h"
#include "core/streams/file_stream.h"
#include "fake_adapter.h"

namespace {

class AdapterRegistry : public ::testing::Test {
protected:
    void SetUp() override { fake::ResetAll(); }
    void TearDown() override { fake::ResetAll(); }
};

int CountNodes(uint32_t capability, const vcPluginInfo* info) {
    int n = 0;
    for (vcAdapterNode* node = *GetLoaderList(capability); node; node = node->next) n += node->info == info;
    return n;
}

TEST_F(AdapterRegistry, ListsExistOnlyForLoaderAndAdapterBits) {
    vcPluginInfo info = fake::MakeAdapter("a");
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
    applet.versionCheck = 1;
    applet.compiledMajor = 5;
    applet.compiledMinor = 3;
    SetVersionCheckApplet(&applet);
    vcPluginInfo info = fake::MakeAdapter("a");
    EXPECT_EQ(RegisterAdapter(&info, PLUGINCAPS_FILEADAPTER), ERR_OLDAPPLET);
    EXPECT_STREQ(GetErrorState()->messageBuffer, "6.0");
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
    EXPECT_EQ(SetAdapterFlags(&info, PLUGINCAPS_VECTOR, 7), 0);
    EXPECT_EQ(info.fileAdapterFlags, 3u);
    EXPECT_EQ(info.dirAdapterFlags, 1u);
    EXPECT_EQ(GetAdapterFlags(&info, PLUGINCAPS_VECTOR), 0u);
}

TEST_F(AdapterRegistry, StreamNamesAndFlagsComeFromTheServingAdapter) {
    vcPluginInfo info = fake::MakeAdapter("fakefs");
    ASSERT_EQ(RegisterAdapter(&info, PLUGINCAPS_FILEADAPTER), 0);
    fake::State().files["pipe"] = "data";
    fake::State().noSeek = true;
    vcFileStream* stream = OpenFileStream("pipe", FILESTREAM_READ | FILESTREAM_ADAPTERS, nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_STREQ(GetFileAdapterName(stream), "fakefs");
    EXPECT_EQ(GetFileStreamFlags(stream), 0x2u);
    EXPECT_EQ(IsStreamFile(stream), 1);
    CloseFileStream(stream);
}

}  // namespace
