// This platform has no native media facilities: what reaches them is
// refused the way the caller reports an unknown format, and the start-up
// hooks let the start-up go on.
#include "core/host/native_backends.h"

#include <gtest/gtest.h>

#include "core/errors/error_state.h"

TEST(NativeBackends, RefuseEveryFileAndLetTheStartupGoOn) {
    ResetErrorState();
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(OpenNativeVideo("clip.mov", &object), ERR_LOADVIDEO);
    EXPECT_EQ(object, nullptr);
    EXPECT_STREQ(GetErrorState()->messageBuffer, "clip.mov");
    EXPECT_EQ(DumpNativeVideo(nullptr, "out.avi"), ERR_WRONGUSAGE);

    ResetErrorState();
    object = reinterpret_cast<void*>(1);
    EXPECT_EQ(LoadNativeImage(nullptr, "pic.xyz", &object), ERR_LOADPICTURE2);
    EXPECT_EQ(object, nullptr);
    EXPECT_STREQ(GetErrorState()->messageBuffer, "") << "the caller names the file";
    EXPECT_EQ(GetNativeImage(nullptr), nullptr);

    int32_t width = 7, height = 7, frames = 7;
    EXPECT_EQ(OpenNativeAnim("a.anim", nullptr, &width, &height, &frames), 0);
    EXPECT_EQ(OpenNativeFont("Sans", 12), nullptr);
    EXPECT_EQ(InitNativeFonts(), 0);
    EXPECT_EQ(GetNativeVideoAttrB(nullptr), nullptr);

    EXPECT_EQ(ApplyNativeStartupHook(nullptr, nullptr), 0);
    EXPECT_EQ(QueryNativeStartupHook(), 0);
    EXPECT_EQ(CanOpenFirstDisplay(), 1);
}
