// The background-picture list: ids, lookups, locks and deferred deletion.
#include "brush/bgpic.h"

#include <gtest/gtest.h>

#include "core/errors/error_state.h"
#include "display/display.h"

namespace {

class BGPics : public ::testing::Test {
protected:
    // The display of the second test is a local variable, already gone here, so both pointers to
    // it are dropped before the pictures are freed.
    void TearDown() override {
        GetDisplayListState()->currentDisplay = nullptr;
        GetDisplayListState()->displayList = nullptr;
        FreeAllBGPics(nullptr);
    }
    vcBGPic* Add(vcObjectId id) {
        vcBGPic* b = nullptr;
        EXPECT_EQ(AddBGPic(id, BGPICKIND_RASTER, 8, 4, 8, nullptr, nullptr, nullptr, 0xFFFFFFFF, nullptr, nullptr,
                           nullptr, &b),
                  0);
        return b;
    }
};

TEST_F(BGPics, IdsLookupsAndLocks) {
    vcBGPic* numbered = Add({3, nullptr});
    // Pointer 1 with number 0 asks for an automatic id, which becomes the address of the new
    // record.
    vcBGPic* automatic = Add({0, reinterpret_cast<void*>(1)});
    EXPECT_EQ(automatic->idPointer, automatic);
    EXPECT_EQ(numbered->width, 8);
    EXPECT_EQ(numbered->baseHeight, 4);
    vcBGPic* found = nullptr;
    EXPECT_EQ(FindBGPicById(nullptr, {3, nullptr}, &found, 0), 0);
    EXPECT_EQ(found, numbered);
    EXPECT_EQ(FindBGPicById(nullptr, {4, nullptr}, &found, 0), ERR_FINDBGPIC);
    // A failed lookup overwrites the result of the one before with null.
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(GetErrorState()->errorArgument, 4);
    // A numbered picture is not found by its address, and a failed pointer lookup has its own
    // error code.
    EXPECT_EQ(FindBGPicById(nullptr, {0, numbered}, &found, 0), ERR_FINDARRAY);
    numbered->lockCount = 1;
    EXPECT_EQ(FindBGPicById(nullptr, {3, nullptr}, &found, FIND_MODIFY), ERR_LOCKEDOBJ);
    EXPECT_EQ(DeleteBGPic(nullptr, {3, nullptr}, 0), ERR_LOCKEDOBJ);
    // The lock must be gone before the deletion of picture 3 below can succeed.
    numbered->lockCount = 0;
    EXPECT_EQ(DeleteBGPic(nullptr, {9, nullptr}, 0), 0);  // reusing a free id is no error
    // The last argument decides whether a missing picture is an error: 0 accepts it, 1 does not.
    EXPECT_EQ(DeleteBGPic(nullptr, {9, nullptr}, 1), ERR_FINDBGPIC);
    EXPECT_EQ(DeleteBGPic(nullptr, {3, nullptr}, 1), 0);
    EXPECT_EQ(FindBGPicById(nullptr, {3, nullptr}, &found, 0), ERR_FINDBGPIC);
}

TEST_F(BGPics, AShownPictureWaitsForItsDisplay) {
    vcBGPic* shown = Add({5, nullptr});
    vcDisplay display{};
    display.outputKind = OUTPUTKIND_DISPLAY;
    display.bgpic = shown;
    GetDisplayListState()->displayList = &display;
    // Deleting succeeds although the display still shows the picture: the record stays listed
    // under its own address, marked deferred, and only FIND_DEFERRED is used to reach it.
    ASSERT_EQ(DeleteBGPic(nullptr, {5, nullptr}, 1), 0);
    vcBGPic* found = nullptr;
    EXPECT_EQ(FindBGPicById(nullptr, {5, nullptr}, &found, 0), ERR_FINDBGPIC);  // the number is free
    EXPECT_EQ(FindBGPicById(nullptr, {0, shown}, &found, FIND_DEFERRED), 0);
    EXPECT_EQ(shown->deferredDelete, 1u);

    // The picture the current display draws into off screen stays.
    vcBGPic* target = Add({6, nullptr});
    vcBGPic pseudo{};
    InitBGPicRecord(&pseudo, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 8, 4, 1);
    // First the selection names the picture by its number.
    pseudo.idNumber = 6;
    display.selectionBGPic = &pseudo;
    display.outputKind = OUTPUTKIND_BGPIC;
    GetDisplayListState()->currentDisplay = &display;
    EXPECT_EQ(DeleteBGPic(nullptr, {6, nullptr}, 1), ERR_MODIFYABGPIC);
    display.outputKind = OUTPUTKIND_BRUSH;
    pseudo.selectedType = OBJTYPE_BGPIC;
    // Now the number is 0 and the selected object alone ties the selection to picture 6, so the
    // refusal has to come from comparing type and pointer.
    pseudo.selectedObject = target;
    pseudo.idNumber = 0;
    EXPECT_EQ(DeleteBGPic(nullptr, {6, nullptr}, 1), ERR_MODIFYABGPIC);
}

}  // namespace
