// Text objects without a display: making and replacing them, copies,
// freeing, scaling and turning by a new layout, their attributes and
// errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "display/graphics/attributes.h"
#include "display/graphics/graphics_library.h"
#include "surface/bitmap_fixtures.h"
#include "text/font_attributes.h"
#include "text/fonts/font_layer.h"
#include "text/text_fixture.h"
#include "text/text_layout.h"
#include "text/text_object.h"

namespace texttest {
namespace {

using bitmap_test::PlaneBytes;
using bitmap_test::PlaneRow;
using bitmap_test::Words;
using vctest::Pointer;

// The words of each line of a layout, as the layout engine reports them.
using Lines = std::vector<std::string>;
// Runs that share a y form one line, joined in list order, and the map's ascending keys put the
// lines top to bottom. Each run ends in "|", so two layouts compare equal only if they split the
// words into the same runs, not just the same text. The list is cleared first and so holds the
// latest layout alone.
void SpyLines(const vcTextRun* runs, void* data) {
    auto* lines = static_cast<Lines*>(data);
    lines->clear();
    std::map<int32_t, std::string> byY;
    // The text is taken by its length, so a run needs no terminator.
    for (const vcTextRun* r = runs; r; r = r->next) byY[r->y] += std::string(r->text, r->length) + "|";
    for (const auto& [y, words] : byY) lines->push_back(words);
}

// Everything an image holds: colour words, then its mask or alpha bytes.
std::vector<uint32_t> Picture(const vcTextObject* o) {
    // Each plane byte becomes a word of its own, behind a marker that no byte value can equal. An
    // image that gains or loses a plane therefore compares as different.
    std::vector<uint32_t> all = Words(o->bitmap);
    for (const vcBitMap* plane : {o->mask, o->alpha}) {
        if (!plane) continue;
        all.push_back(0xFFFFFFFFu);
        const uint8_t* bytes = PlaneBytes(plane);
        const int64_t row = PlaneRow(plane);
        // The mask packs eight pixels to a byte, rounded up: 16 pixels use 2 bytes, 17 use 3.
        // Alpha uses a byte per pixel. Rows are stepped by the plane's own row size, but bytes
        // past the used width are left out, as padding is no part of the picture.
        const int64_t used = plane == o->mask ? (o->width + 7) / 8 : o->width;
        for (int32_t y = 0; y < o->height; ++y)
            for (int64_t x = 0; x < used; ++x) all.push_back(bytes[y * row + x]);
    }
    return all;
}

class TextObjects : public TextTest {
protected:
    // The base comes first because it provides L. The spy is given the address of the fixture's
    // own list, so it must not outlive the fixture.
    void SetUp() override {
        TextTest::SetUp();
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenGraphicsLibrary(L), 0);
        SetStackTop(L, 0);
        GetTextLayoutState()->runSpy = SpyLines;
        GetTextLayoutState()->runSpyData = &lines;
    }
    // The spy is unhooked before the base tears down, so no later layout writes into a list that
    // is gone.
    void TearDown() override {
        GetTextLayoutState()->runSpy = nullptr;
        TextTest::TearDown();
    }
    // The result starts as null, so a lookup that finds nothing and writes nothing gives null.
    vcTextObject* Object(vcObjectId id) {
        vcTextObject* o = nullptr;
        FindTextObjectById(L, id, &o);
        return o;
    }
    // A number id carries a null pointer; an automatic one is the reverse, number 0 with a
    // pointer.
    vcTextObject* Object(int32_t n) { return Object(vcObjectId{n, nullptr}); }
    // The value read stays on top of the stack. A null string comes back as "", which keeps
    // std::string from being built from null.
    std::string Text(Arg id) {
        EXPECT_EQ(Call("getattribute", {TEXTOBJECT, id, ATTRTEXT}), 0);
        return GetString(L, -1) ? GetString(L, -1) : "";
    }
    // Overwritten by each layout, so a test that compares two layouts must copy it in between.
    Lines lines;
};

TEST_F(TextObjects, ANumberIdIsReplacedAndNilGivesAnAutomaticId) {
    Ok("createtextobject", {1, "Hi"});
    Ok("createtextobject", {1, "Hello"});
    EXPECT_EQ(CountObjectsOfType(TEXTOBJECT), 1);
    EXPECT_EQ(Text(1), "Hello");
    ASSERT_EQ(Call("createtextobject", {Nil{}, "Hi"}), 0);
    ASSERT_EQ(GetValueType(L, -1), VMT_LIGHTUSERDATA);
    // The light userdata is itself the id: it goes back into commands as a Pointer and into
    // lookups with number 0.
    void* automatic = GetUserData(L, -1);
    ASSERT_NE(Object(vcObjectId{0, automatic}), nullptr);
    EXPECT_EQ(Text(Pointer{automatic}), "Hi");
    // Topaz 8: two characters, eight wide each.
    EXPECT_EQ(Call("getattribute", {TEXTOBJECT, Pointer{automatic}, ATTRWIDTH}), 0);
    EXPECT_EQ(GetNumber(L, -1), 16);
    EXPECT_EQ(Call("getattribute", {TEXTOBJECT, 1, ATTRFONTNAME}), 0);
    EXPECT_STREQ(GetString(L, -1), "topaz");
    Ok("freetextobject", {Pointer{automatic}});
    Ok("freetextobject", {1});
    EXPECT_EQ(CountObjectsOfType(TEXTOBJECT), 0);
}

TEST_F(TextObjects, RefusalsGiveTheirCodesAndKeepWhatIsThere) {
    Ok("createtextobject", {1, "Hi"});
    // Its address is a non-null pointer that belongs to no text object.
    static int nothing;
    struct Case {
        const char* name;
        const char* command;
        std::vector<Arg> args;
        vcErrorCode error;
        // Left empty where only the error code is checked.
        std::string message;
    };
    // Nearly all rows aim at object 1, so a command that changed or dropped it before noticing the
    // bad argument would fail the checks after the call. The createtextobject rows show that a
    // failed creation leaves the old object in place.
    const Case cases[] = {
        {"copy onto itself", "copytextobject", {1, 1}, ERR_WRONGUSAGE, ""},
        {"free a missing one", "freetextobject", {5}, ERR_FINDTEXTOBJECT, "Could not find text object 5!"},
        {"scale a missing one", "scaletextobject", {6, 10, 10}, ERR_FINDTEXTOBJECT, "Could not find text object 6!"},
        {"a missing automatic id", "rotatetextobject", {Pointer{&nothing}, 10}, ERR_FINDARRAY,
         "Requested object not found!"},
        {"a negative wrap limit", "createtextobject", {1, "x", LEFT, -1}, ERR_WRONGUSAGE, ""},
        {"an encoding beyond UTF-8", "createtextobject", {1, "x", LEFT, 0, 2}, ERR_WRONGUSAGE, ""},
        {"an encoding in the options", "createtextobject", {1, "x", Options({{"encoding", 2}})}, ERR_WRONGUSAGE,
         ""},
        {"a tag that is not closed", "createtextobject", {1, "[b"}, ERR_SQBRACKETCLOSE, ""},
        {"a side of nothing", "scaletextobject", {1, 0, 10}, ERR_BADDIMENSIONS, ""},
        {"both sides kept", "scaletextobject", {1, 100000, 100000}, ERR_WRONGUSAGE, ""},
        {"a width of no number", "scaletextobject", {1, std::nan(""), 10}, ERR_BADDIMENSIONS, ""},
        {"a height of no number", "scaletextobject", {1, 10, std::nan("")}, ERR_BADDIMENSIONS, ""},
        {"a width below every size", "scaletextobject", {1, -HUGE_VAL, 10}, ERR_BADDIMENSIONS, ""},
        {"an angle of no number", "rotatetextobject", {1, std::nan("")}, ERR_WRONGUSAGE, ""},
        {"an endless angle", "rotatetextobject", {1, HUGE_VAL}, ERR_WRONGUSAGE, ""},
        {"an endless angle below", "rotatetextobject", {1, -HUGE_VAL}, ERR_WRONGUSAGE, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call(c.command, c.args), c.error) << c.name;
        if (!c.message.empty()) {
            EXPECT_EQ(Message(c.error), c.message) << c.name;
        }
        // Object 1 is still the first one.
        EXPECT_EQ(CountObjectsOfType(TEXTOBJECT), 1) << c.name;
        EXPECT_EQ(Text(1), "Hi") << c.name;
        EXPECT_EQ(Object(1)->width, 16) << c.name;
    }
    // Set by hand to stand for an object in use, and cleared by hand at the end of the test.
    Object(1)->lock = 1;
    const std::pair<const char*, std::vector<Arg>> locked[] = {
        {"scaletextobject", {1, "200%", "200%"}}, {"rotatetextobject", {1, 90}}, {"freetextobject", {1}}};
    for (const auto& [command, args] : locked) {
        EXPECT_EQ(Call(command, args), ERR_LOCKEDOBJ) << command;
        EXPECT_EQ(Message(ERR_LOCKEDOBJ), "Cannot modify object while it is locked!");
    }
    // Replacing a locked object is refused as well.
    EXPECT_EQ(Call("createtextobject", {1, "x"}), ERR_LOCKEDOBJ);
    Object(1)->lock = 0;
}

TEST_F(TextObjects, ScalingLaysOutAgainAtTheSizeWithTheSameBreaks) {
    Ok("setfont", {":::default_sans", 20});
    Ok("createtextobject", {1, "one two three four five six", LEFT, 100});
    // A copy, since the next scale overwrites the list.
    const Lines first = lines;
    // With fewer lines there would be too few breaks for the comparisons below to mean much.
    ASSERT_GE(first.size(), 3u);
    const vcTextObject* o = Object(1);
    const int32_t w = o->width, h = o->height;
    const std::vector<uint32_t> picture = Picture(o);
    EXPECT_EQ(o->alpha, nullptr);  // sharp: a mask, no grey levels

    Ok("scaletextobject", {1, "200%", "200%"});
    // The text is laid out at the new size, not stretched, so rounding may shift a side by a
    // pixel. The stored transform below holds the exact size asked for.
    EXPECT_NEAR(o->width, 2 * w, 1);
    EXPECT_NEAR(o->height, 2 * h, 1);
    EXPECT_EQ(o->transform.width, 2 * w);
    EXPECT_EQ(lines, first);
    EXPECT_EQ(o->alpha, nullptr);
    // Percentages count from the size the object was created at, not from its current one: 100%
    // after 200% gives w again, not 2 * w.
    Ok("scaletextobject", {1, "100%", "100%"});
    EXPECT_EQ(o->width, w);
    EXPECT_EQ(o->height, h);
    EXPECT_EQ(Picture(o), picture);

    // Numbers are pixels; a kept side follows the other (each line's
    // height rounded at the size).
    Ok("scaletextobject", {1, 3 * w, 100000});
    // Each line may be off by one pixel, so three lines allow a difference of 3.
    EXPECT_NEAR(o->height, 3 * h, double(first.size()));
    EXPECT_EQ(lines, first);
}

TEST_F(TextObjects, ABorderKeepsItsSizeThroughManyScales) {
    Ok("setfont", {":::default_sans", 20});
    Ok("setfontstyle", {EDGE, 0xFF0000, 2});
    Ok("createtextobject", {1, "ab cd ef", LEFT, 40});
    const vcTextObject* o = Object(1);
    const std::vector<uint32_t> picture = Picture(o);
    EXPECT_EQ(o->xOffset, -2);  // the border reaches left of the text
    // Twenty layouts in all. Were the scaled border written back to the record, or each scale
    // built on the last image, the error would add up and show in the checks below.
    for (int round = 0; round < 10; ++round) {
        Ok("scaletextobject", {1, "200%", "200%"});
        Ok("scaletextobject", {1, "100%", "100%"});
    }
    EXPECT_EQ(o->record->style.borderSize, 2);
    EXPECT_EQ(o->xOffset, -2);
    EXPECT_EQ(Picture(o), picture);
}

TEST_F(TextObjects, TurningStoresTheAngleAndDropsTheOffsets) {
    Ok("setfontstyle", {EDGE, 0xFF0000, 1});
    Ok("createtextobject", {1, "Hi"});
    const vcTextObject* o = Object(1);
    // Saved as values, because o points at the live object and reads the turned size afterwards.
    const int32_t w = o->width, h = o->height;
    EXPECT_EQ(o->xOffset, -1);
    EXPECT_EQ(o->yOffset, -1);
    Ok("rotatetextobject", {1, 450});
    // Whole turns are taken off: 450 - 360 = 90.
    EXPECT_EQ(o->transform.rotate, 90);
    EXPECT_EQ(o->xOffset, 0);
    EXPECT_EQ(o->yOffset, 0);
    // A bitmap font cannot be drawn turned: the image is.
    EXPECT_EQ(o->width, h);
    // A quarter turn swaps the sides.
    EXPECT_EQ(o->height, w);
}

TEST_F(TextObjects, ACopyHasItsOwnImageAndScalesLikeItsSource) {
    Ok("setfont", {":::default_sans", 16});
    Ok("createtextobject", {1, "copy me"});
    Ok("copytextobject", {1, 2});
    ASSERT_EQ(Call("copytextobject", {1, Nil{}}), 0);
    ASSERT_EQ(GetValueType(L, -1), VMT_LIGHTUSERDATA);
    vcTextObject* automatic = Object(vcObjectId{0, GetUserData(L, -1)});
    ASSERT_NE(automatic, nullptr);
    vcTextObject *a = Object(1), *b = Object(2);
    // Separate storage for image and text means that changing or freeing one object leaves the
    // other intact.
    EXPECT_NE(a->bitmap, b->bitmap);
    EXPECT_NE(a->record->text, b->record->text);
    EXPECT_EQ(Picture(a), Picture(b));
    EXPECT_EQ(Picture(a), Picture(automatic));
    Ok("scaletextobject", {1, "150%", "150%"});
    Ok("scaletextobject", {2, "150%", "150%"});
    // Equal pictures after separate scales show that the copy carries all the layout needs, not
    // just the finished image.
    EXPECT_EQ(Picture(a), Picture(b));
    // A copy onto an existing number replaces it.
    Ok("createtextobject", {3, "old"});
    Ok("copytextobject", {1, 3});
    EXPECT_EQ(Text(3), "copy me");
    // Objects 1, 2, 3 and the automatic one; the copy onto 3 added none.
    EXPECT_EQ(CountObjectsOfType(TEXTOBJECT), 4);
}

}  // namespace
}  // namespace texttest
