// The background-picture list: ids, lookups, locks and deferred deletion.
#include "scene/bgpic.h"

#include <gtest/gtest.h>

#include "core/errors/error_state.h"
#include "scene/async_draw.h"
#include "scene/layer_list.h"
#include "surface/bitmap.h"
#include "surface/display.h"

namespace {

// Keeps the global picture list and display state from leaking between tests. Pictures are added
// without bitmaps unless a test is about the bitmaps themselves.
class BGPics : public ::testing::Test {
protected:
    void TearDown() override {
        // Tests link displays that live on their own stack, and these are gone by now. The
        // pointers are dropped before the pictures are freed, so nothing follows them.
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
    // A non-null pointer in the id asks for an automatic id, and the picture's own address becomes
    // that id.
    vcBGPic* automatic = Add({0, reinterpret_cast<void*>(1)});
    EXPECT_EQ(automatic->idPointer, automatic);
    EXPECT_EQ(numbered->width, 8);
    EXPECT_EQ(numbered->baseHeight, 4);
    vcBGPic* found = nullptr;
    EXPECT_EQ(FindBGPicById(nullptr, {3, nullptr}, &found, 0), 0);
    EXPECT_EQ(found, numbered);
    EXPECT_EQ(FindBGPicById(nullptr, {4, nullptr}, &found, 0), ERR_FINDBGPIC);
    EXPECT_EQ(found, nullptr);
    // The number that was not found is kept as the argument for the error message.
    EXPECT_EQ(GetErrorState()->errorArgument, 4);
    // A numbered picture cannot be found by its address, although the address is valid. A miss by
    // pointer gives ERR_FINDARRAY, a miss by number ERR_FINDBGPIC.
    EXPECT_EQ(FindBGPicById(nullptr, {0, numbered}, &found, 0), ERR_FINDARRAY);
    numbered->lockCount = 1;
    // The lock refuses a lookup meant for modifying and a deletion; once the count is back at 0
    // the same deletion works.
    EXPECT_EQ(FindBGPicById(nullptr, {3, nullptr}, &found, FIND_MODIFY), ERR_LOCKEDOBJ);
    EXPECT_EQ(DeleteBGPic(nullptr, {3, nullptr}, 0), ERR_LOCKEDOBJ);
    numbered->lockCount = 0;
    EXPECT_EQ(DeleteBGPic(nullptr, {9, nullptr}, 0), 0);  // reusing a free id is no error
    // The last argument decides whether a missing picture is an error.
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
    // Deletion reports success although the display still shows the picture. The record loses its
    // number at once and lives on under its address, where only a lookup with FIND_DEFERRED is
    // tried here.
    ASSERT_EQ(DeleteBGPic(nullptr, {5, nullptr}, 1), 0);
    vcBGPic* found = nullptr;
    EXPECT_EQ(FindBGPicById(nullptr, {5, nullptr}, &found, 0), ERR_FINDBGPIC);  // the number is free
    EXPECT_EQ(FindBGPicById(nullptr, {0, shown}, &found, FIND_DEFERRED), 0);
    EXPECT_EQ(shown->deferredDelete, 1u);

    // The picture the current display draws into off screen stays.
    vcBGPic* target = Add({6, nullptr});
    vcBGPic pseudo{};
    // A pseudo record describes the selection of the display. It carries the number of the picture
    // being drawn into, here 6.
    InitBGPicRecord(&pseudo, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 8, 4, 1);
    pseudo.idNumber = 6;
    display.selectionBGPic = &pseudo;
    display.outputKind = OUTPUTKIND_BGPIC;  // its layers selected: it is the target
    GetDisplayListState()->currentDisplay = &display;
    GetBGPicState()->currentTarget = target;
    // Refused outright and not deferred, unlike a picture that is merely shown.
    EXPECT_EQ(DeleteBGPic(nullptr, {6, nullptr}, 1), ERR_MODIFYABGPIC);
    GetBGPicState()->currentTarget = nullptr;
    display.outputKind = OUTPUTKIND_BRUSH;
    // The second way to be in use: output now goes to a brush, and the pseudo record remembers the
    // picture that was selected before. The target and the number are cleared first, so this link
    // alone must cause the refusal.
    pseudo.selectedType = OBJTYPE_BGPIC;
    pseudo.selectedObject = target;
    pseudo.idNumber = 0;
    EXPECT_EQ(DeleteBGPic(nullptr, {6, nullptr}, 1), ERR_MODIFYABGPIC);
}

TEST_F(BGPics, DeferredPicturesGoWhenNothingShowsThem) {
    vcBGPic* shown = Add({5, nullptr});
    vcBGPic* other = Add({6, nullptr});
    vcDisplay display{};
    display.outputKind = OUTPUTKIND_DISPLAY;
    display.bgpic = shown;
    GetDisplayListState()->displayList = &display;
    ASSERT_EQ(DeleteBGPic(nullptr, {5, nullptr}, 1), 0);
    // The sweep has to skip the picture because display.bgpic still points to it.
    FreeDeferredBGPics(nullptr);
    vcBGPic* found = nullptr;
    EXPECT_EQ(FindBGPicById(nullptr, {0, shown}, &found, FIND_DEFERRED), 0);  // still shown
    // A new picture may take the number at once.
    Add({5, nullptr});
    EXPECT_EQ(FindBGPicById(nullptr, {5, nullptr}, &found, 0), 0);
    // Two records exist now, the new one under number 5 and the old one under its address.
    EXPECT_NE(found, shown);
    display.bgpic = other;
    FreeDeferredBGPics(nullptr);
    // The sweep has freed the record, so shown serves here just as an address to search for and
    // must not be read through.
    EXPECT_EQ(FindBGPicById(nullptr, {0, shown}, &found, FIND_DEFERRED), ERR_FINDARRAY);
}

TEST_F(BGPics, CopiesKeepTheSharingOfTheirTriples) {
    // A triple is a bitmap with its sizes, and a picture has one each for base, scaled and
    // current. They may share a single bitmap, and a copy must share in the same pattern without
    // sharing with the original.
    vcBitMap* base = AllocColorBitMap(8, 4, 0, nullptr);
    vcBGPic* plain = nullptr;
    ASSERT_EQ(AddBGPic({1, nullptr}, BGPICKIND_RASTER, 8, 4, 8, nullptr, base, nullptr, 0xFFFFFFFF, nullptr,
                       nullptr, nullptr, &plain),
              0);
    vcObjectId id{0, reinterpret_cast<void*>(1)};
    vcBGPic* copy = nullptr;
    ASSERT_EQ(DuplicateBGPic(nullptr, plain, &id, &copy), 0);
    // The id is also an output: the request for an automatic id is replaced by the address of the
    // copy.
    EXPECT_EQ(id.pointer, copy);
    EXPECT_NE(copy->baseBitMap, base);
    EXPECT_EQ(copy->scaledBitMap, copy->baseBitMap);
    EXPECT_EQ(copy->bitmap, copy->baseBitMap);
    // Scaled and then fitted: three triples.
    plain->scaledBitMap = AllocColorBitMap(4, 2, 0, nullptr);
    // The sizes 8 x 4, 4 x 2 and 6 x 3 all differ, so a copy that mixed up two triples would show
    // in the checks below.
    plain->scaledWidth = 4, plain->scaledHeight = 2;
    plain->bitmap = AllocColorBitMap(6, 3, 0, nullptr);
    plain->width = 6, plain->height = 3;
    ASSERT_EQ(DuplicateBGPic(nullptr, plain, &id, &copy), 0);
    EXPECT_NE(copy->scaledBitMap, copy->baseBitMap);
    EXPECT_NE(copy->bitmap, copy->scaledBitMap);
    EXPECT_EQ(copy->bitmap->width, 6);
    EXPECT_EQ(copy->scaledWidth, 4);
    EXPECT_EQ(copy->width, 6);
}

// A transition that draws the picture as the display's next one keeps it
// until the transition goes.
TEST_F(BGPics, APictureARunningTransitionDrawsWaitsForIt) {
    vcBGPic* drawn = Add({7, nullptr});
    // Answers the busy query with its user pointer, here the picture's address, and any other
    // query with 0. That address is how the list learns which picture the transition needs.
    auto busy = [](int32_t code, void*, void* user) -> intptr_t {
        return code == ASYNCQUERY_BUSY ? reinterpret_cast<intptr_t>(user) : 0;
    };
    vcAsyncDraw* transition = nullptr;
    ASSERT_EQ(AddAsyncDraw(ADF_FX, nullptr, nullptr, nullptr, nullptr, busy, drawn, &transition), 0);
    ASSERT_EQ(DeleteBGPic(nullptr, {7, nullptr}, 1), 0);
    vcBGPic* found = nullptr;
    EXPECT_EQ(FindBGPicById(nullptr, {7, nullptr}, &found, 0), ERR_FINDBGPIC);  // the number is free
    // No display shows the picture in this test, so the transition alone keeps it through the
    // sweep.
    FreeDeferredBGPics(nullptr);
    ASSERT_EQ(FindBGPicById(nullptr, {0, drawn}, &found, FIND_DEFERRED), 0);
    EXPECT_EQ(found->deferredDelete, 1u);
    // Deleting the transition also sweeps the deferred pictures: the test makes no further call to
    // FreeDeferredBGPics, yet the record is gone.
    ASSERT_EQ(DeleteAsyncDraw(nullptr, GetObjectHeaderId(transition), 0), 0);
    EXPECT_EQ(FindBGPicById(nullptr, {0, drawn}, &found, FIND_DEFERRED), ERR_FINDARRAY);
}

}  // namespace
