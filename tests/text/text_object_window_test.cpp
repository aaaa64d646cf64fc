// Text objects and text kept in layers, in a real window read back from
// the X server: objects drawn with layers off and on, text output that
// becomes layers (shadow and border as layer options, turned text laid
// out by the first refresh), objects freed while a layer shows them, the
// layer attributes of text, and objects held by a move.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "brush/library_window.h"
#include "brush/move/move_commands.h"
#include "core/vm/api.h"
#include "display/graphics/attributes.h"
#include "layers/layers_library.h"
#include "libs/string/string_library.h"
#include "scene/async_draw.h"
#include "scene/layer_list.h"
#include "surface/bitmap_fixtures.h"
#include "text/font_attributes.h"
#include "text/font_cache.h"
#include "text/fonts/font_layer.h"
#include "text/script_values.h"
#include "text/text_layout.h"
#include "text/text_library.h"
#include "text/text_object.h"

namespace texttest {
namespace {

using vctest::Nil;
using vctest::Pointer;

// Runs script commands such as textout, createtextobject and setlayerstyle against a real 160 x
// 100 window and checks the outcome twice: in the pixels read back, and in the display's layer
// list and the text library's object list. A test opens the display first, then sets font, style
// and layer mode, and only then creates or draws, since those settings shape what the later
// commands make. Commands run through one VM state, where they leave their results on the stack
// for the test to read. The helpers turn a window into a pixel vector and count colours in it,
// fetch the topmost layer, and look up or count text objects.
class TextObjectWindow : public brushtest::LibraryWindow {
protected:
    // The display's size.
    static constexpr int kWidth = 160, kHeight = 100;
    vcErrorCode OpenMoreLibraries() override {
        // The first library that fails ends the chain and its error is handed back, so later ones
        // are not opened.
        if (vcErrorCode err = OpenStringLibrary(L)) return err;
        if (vcErrorCode err = OpenLayersLibrary(L)) return err;
        if (vcErrorCode err = OpenMoveObjectLibrary(L)) return err;
        if (vcErrorCode err = OpenTextLibrary(L)) return err;
        return InitFonts(L);
    }
    void FreeMoreObjects() override {
        // An unfinished move still holds its text object locked, as the last test leaves it, so
        // the draws are released before the texts they refer to.
        FreeAllAsyncDraws(L);
        FreeAllText(L);
    }
    vcDisplay* Open() { return OpenDisplay(kWidth, kHeight); }
    // The window's pixels, RGB; saved as a screenshot under the name.
    std::vector<uint32_t> Shown(const vcDisplay* d, const char* name = nullptr) {
        std::vector<uint32_t> p = WindowRgb(d, kWidth, kHeight);
        if (name) vctest::SaveScreenshot(test_, X11WindowOf(d)->window, kWidth, kHeight, name);
        return p;
    }
    // Rows follow each other without padding, so (20, 30) is entry 30 * 160 + 20 = 4820. There is
    // no range check: x and y must lie inside the window.
    static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kWidth + x]; }
    // How many pixels of the rectangle have the colour.
    static int Count(const std::vector<uint32_t>& p, uint32_t colour, int x0 = 0, int y0 = 0, int x1 = kWidth,
                     int y1 = kHeight) {
        // The match is exact, so a blended edge pixel counts for neither of its two colours. The
        // right and bottom limits are exclusive: 0 to 160 covers columns 0 to 159.
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += At(p, x, y) == colour;
        return n;
    }
    // The box around every pixel that is not black: {left, top, right, bottom} or all -1.
    static std::vector<int> Ink(const std::vector<uint32_t>& p) {
        std::vector<int> box{-1, -1, -1, -1};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (!At(p, x, y)) continue;
                // Left and right can still change on any row. Rows come in rising order, so the
                // first one with ink fixes the top for good and the latest one is the bottom. All
                // four edges are inclusive.
                if (box[0] < 0 || x < box[0]) box[0] = x;
                if (box[1] < 0) box[1] = y;
                box[2] = std::max(box[2], x);
                box[3] = y;
            }
        return box;
    }
    // The list runs from back to front, so the tail is the topmost layer: the one just drawn,
    // unless an insert position was given. It is null while the picture has no layers.
    vcLayer* Front(const vcDisplay* d) { return d->bgpic->layers.tail; }
    vcTextObject* Object(vcObjectId id, uint32_t flags = 0) {
        vcTextObject* o = nullptr;
        // The error code is dropped on purpose; the tests read a null result as "no object under
        // this id".
        FindTextObjectById(L, id, &o, flags);
        return o;
    }
    // Every record of the text object list, those kept only for layers too.
    int Listed() {
        int n = 0;
        // Walks the raw list rather than asking by id. Set against CountObjectsOfType, the
        // difference is the number of records kept only for layers: 2 listed and 1 counted means
        // one such record.
        for (const vcObjectHeader* h = GetTextLibState()->textObjectList.head; h; h = h->next) ++n;
        return n;
    }
};

TEST_F(TextObjectWindow, AnObjectIsDrawnAtItsPlaceWithLayersOff) {
    vcDisplay* d = Open();
    ASSERT_NE(d, nullptr);
    Ok("setfontstyle", {EDGE, double(BLUE), 1});
    // With Nil for the id the library picks one itself and returns it as light userdata. The
    // object is then found under number 0 and that pointer.
    ASSERT_EQ(Call("createtextobject", {Nil{}, "Hi"}), 0);
    ASSERT_EQ(GetValueType(L, -1), VMT_LIGHTUSERDATA);
    const Pointer id{GetUserData(L, -1)};
    const vcTextObject* o = Object({0, id.p});
    ASSERT_NE(o, nullptr);
    // The border reaches one pixel left of and above the text position.
    EXPECT_EQ(o->xOffset, -1);
    EXPECT_EQ(o->yOffset, -1);
    Ok("displaytextobject", {id, 20, 30});
    // #CENTER is worked out from the image's size.
    Ok("displaytextobject", {id, -100000, 60});
    const std::vector<uint32_t> shown = Shown(d, "text_object_layers_off");
    EXPECT_TRUE(d->bgpic->layers.head == nullptr);
    EXPECT_GT(Count(shown, WHITE), 20);
    EXPECT_GT(Count(shown, BLUE), 20);
    const std::vector<uint32_t> words = bitmap_test::Words(o->bitmap);
    // Top left corners of the two images, each moved by the border's offset of -1. "Hi" is 16 wide
    // in topaz, 18 with the border, so the centred one starts at (160 - 18) / 2 - 1 = 70.
    for (auto [left, top] : {std::pair{20 - 1, 30 - 1}, std::pair{(kWidth - o->width) / 2 - 1, 60 - 1}}) {
        int set = 0;
        for (int y = 0; y < o->height; ++y)
            for (int x = 0; x < o->width; ++x) {
                // Pixels outside the mask show the background and say nothing about the image, so
                // they are skipped. The count of set pixels keeps an empty mask from passing the
                // test unnoticed.
                if (!bitmap_test::Bit(o->mask, x, y)) continue;
                ++set;
                // The window gives RGB only, so the top byte of the bitmap's word is cut off
                // before comparing.
                EXPECT_EQ(At(shown, left + x, top + y), words[size_t(y) * o->width + x] & 0xFFFFFF) << x << "," << y;
            }
        EXPECT_GT(set, 30);
    }
}

TEST_F(TextObjectWindow, TextOutWithAShadowStyleLeavesTheShadowToTheLayer) {
    vcDisplay* d = Open();
    ASSERT_NE(d, nullptr);
    Ok("enablelayers");
    Ok("setfontstyle", {SHADOW, double(BLUE), 4, SHDWSOUTHEAST});
    Ok("textout", {10, 10, "Shadow"});
    vcLayer* layer = Front(d);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->objectType, OBJTYPE_TEXTOUT);
    EXPECT_EQ(layer->shadow.enabled, 1);
    EXPECT_EQ(layer->shadow.color, BLUE);
    EXPECT_EQ(layer->shadow.size, 4);
    EXPECT_EQ(layer->shadow.direction, SHDWSOUTHEAST);
    const vcLayerPlacement* base = layer->basePlacement;
    ASSERT_NE(base->image, nullptr);
    const std::vector<uint32_t> words = bitmap_test::Words(base->image);
    // Blue is looked for both with an opaque top byte and without one, as the words are taken
    // unmasked here. Counts cannot be negative, so a sum of 0 means neither form occurs.
    EXPECT_EQ(std::count(words.begin(), words.end(), 0xFF0000FFu) + std::count(words.begin(), words.end(), BLUE), 0);
    // The record keeps the text without the shadow, at its own size.
    const auto* record = static_cast<const vcTextRecord*>(base);
    EXPECT_STREQ(record->text, "Shadow");
    EXPECT_EQ(record->style.flags & SHADOW, 0u);
    EXPECT_EQ(record->width, base->screenWidth);
    // The layer engine draws the shadow.
    const std::vector<uint32_t> shown = Shown(d, "text_layer_shadow");
    EXPECT_GT(Count(shown, WHITE), 20);
    // Some black must remain inside the text's area, or a filled box would pass for text with a
    // shadow.
    EXPECT_GT(Count(shown, 0, 10, 10, 60, 30), 0);
    int shadow = 0;
    // Shadow pixels may be blended, so anything bluer than it is red counts, not just pure blue:
    // 0x000080 counts (128 > 0), while a grey such as 0x808080 has equal channels and does not.
    for (uint32_t v : shown) shadow += v != 0 && v != WHITE && (v & 0xFF) > ((v >> 16) & 0xFF);
    EXPECT_GT(shadow, 20);
}

TEST_F(TextObjectWindow, TurnedTextOutIsLaidOutByTheFirstRefresh) {
    vcDisplay* d = Open();
    ASSERT_NE(d, nullptr);
    Ok("enablelayers");
    Ok("setfont", {":::default_sans", 20});
    Ok("textout", {40, 30, "Turn", Options({{"rotate", 30}})});
    vcLayer* layer = Front(d);
    ASSERT_NE(layer, nullptr);
    // A turned layer has no flat picture yet; the refresh put its image into a display placement
    // of its own.
    EXPECT_EQ(layer->basePlacement->image, nullptr);
    ASSERT_NE(layer->displayPlacement->image, nullptr);
    EXPECT_NE(layer->displayPlacement, layer->basePlacement);
    const std::vector<uint32_t> shown = Shown(d, "text_layer_turned");
    const std::vector<int> ink = Ink(shown);
    // Without ink the box is all -1, and looking up column -1 would read outside the picture.
    ASSERT_GE(ink[0], 0);
    // Turned left by 30 degrees: the text rises to the right.
    auto rowOfColumn = [&](int x) {
        for (int y = 0; y < kHeight; ++y)
            if (At(shown, x, y)) return y;
        return -1;
    };
    // Rows count downwards, so the higher right end has the smaller row. At 30 degrees 40 columns
    // climb about 23 rows, so a margin of 4 is easily met.
    EXPECT_GT(rowOfColumn(ink[0]), rowOfColumn(ink[2]) + 4);
    EXPECT_GT(Count(shown, WHITE), 30);
    // Selecting it for drawing lays it out flat into the base first.
    Ok("selectlayer", {1});
    Ok("endselect");
    // Once it has been a drawing target, the layer holds a picture and no longer counts as text.
    EXPECT_EQ(Front(d)->objectType, OBJTYPE_BRUSH);
}

TEST_F(TextObjectWindow, AFreedObjectLivesOnForItsLayerAndGoesWithIt) {
    vcDisplay* d = Open();
    ASSERT_NE(d, nullptr);
    Ok("enablelayers");
    Ok("createtextobject", {1, "Kept"});
    Ok("displaytextobject", {1, 8, 8});
    const std::vector<uint32_t> before = Shown(d);
    EXPECT_GT(Count(before, WHITE), 20);
    Ok("freetextobject", {1});
    // The record stays listed because the layer still needs it, though no script command can reach
    // it any more.
    EXPECT_EQ(Listed(), 1);
    EXPECT_EQ(CountObjectsOfType(TEXTOBJECT), 0);  // gone for the script
    EXPECT_EQ(Object({1, nullptr}), nullptr);  // the id is free at once
    Ok("createtextobject", {1, "New"});
    // The old record held by the layer and the new object now stand side by side, and both once
    // had the id 1.
    EXPECT_EQ(Listed(), 2);
    EXPECT_EQ(CountObjectsOfType(TEXTOBJECT), 1);
    // Forces a redraw, so the comparison shows that the layer can still paint from the kept object
    // and is not merely leaving old pixels on the screen.
    RefreshDisplayRect(L, 0, 0, kWidth, kHeight);
    EXPECT_EQ(Shown(d), before);  // the layer still shows the old text
    // The layer was the last holder of the old record, which goes with it; the checks below make
    // sure that the new object is the survivor.
    Ok("removelayer", {1});
    EXPECT_EQ(Listed(), 1);
    ASSERT_NE(Object({1, nullptr}), nullptr);
    EXPECT_STREQ(Object({1, nullptr})->record->text, "New");
}

TEST_F(TextObjectWindow, ScalingAShownObjectLeavesItsLayerAsItWas) {
    vcDisplay* d = Open();
    ASSERT_NE(d, nullptr);
    Ok("enablelayers");
    Ok("setfont", {":::default_sans", 16});
    Ok("createtextobject", {1, "Grow"});
    Ok("displaytextobject", {1, 4, 4});
    const std::vector<uint32_t> before = Shown(d);
    // Read before scaling, as the object itself takes on the new size.
    const int32_t w = Object({1, nullptr})->width;
    Ok("scaletextobject", {1, "200%", "200%"});
    // The layer got a clone that lives only for it.
    EXPECT_EQ(Listed(), 2);
    EXPECT_EQ(CountObjectsOfType(TEXTOBJECT), 1);
    // The layer now refers to the clone, which leaves id 1 to the scaled object alone.
    EXPECT_NE(Front(d)->objectId, (vcObjectId{1, nullptr}));
    RefreshDisplayRect(L, 0, 0, kWidth, kHeight);
    EXPECT_EQ(Shown(d), before);
    Ok("displaytextobject", {1, 4, 40});
    vcLayer* grown = Front(d);
    EXPECT_NEAR(grown->displayPlacement->screenWidth, 2 * w, 1);
    const std::vector<uint32_t> shown = Shown(d, "text_object_scaled_layer");
    // Twice the size both ways gives about four times the white pixels, so more than double is a
    // loose bound. Counting starts at row 40, below the first layer's text.
    EXPECT_GT(Count(shown, WHITE, 0, 40, kWidth, kHeight), 2 * Count(before, WHITE));
    // Layer 1 is the older one, showing the clone. Removing it brings the list from 2 back to 1,
    // while the scaled object remains.
    Ok("removelayer", {1});
    EXPECT_EQ(Listed(), 1);
}

TEST_F(TextObjectWindow, TextLayersAnswerTextAttributesAndOthersRefuse) {
    vcDisplay* d = Open();
    ASSERT_NE(d, nullptr);
    Ok("enablelayers");
    Ok("textout", {0, 0, "Attr"});
    Ok("createbrush", {1, 8, 8, double(RED)});
    Ok("displaybrush", {1, 100, 50});
    ASSERT_EQ(Call("getattribute", {LAYER, 1, ATTRFONTNAME}), 0);
    EXPECT_STREQ(GetString(L, -1), "topaz");
    ASSERT_EQ(Call("getattribute", {LAYER, 1, ATTRTEXT}), 0);
    EXPECT_STREQ(GetString(L, -1), "Attr");
    ASSERT_EQ(Call("getattribute", {LAYER, 1, ATTRFONTSIZE}), 0);
    EXPECT_EQ(GetNumber(L, -1), 8);
    // Text layers are those of TextOut and Print; a text object's layer
    // answers like a brush's.
    Ok("createtextobject", {1, "Hi"});
    Ok("displaytextobject", {1, 0, 60});
    // Layer 1 is the text, 2 the brush and 3 the text object, numbered from the back.
    for (int position : {2, 3})
        for (int attribute : {int(ATTRTEXT), int(ATTRFONTNAME), int(ATTRFONTAA)}) {
            EXPECT_EQ(Call("getattribute", {LAYER, position, attribute}), ERR_NOTXTLAYER) << attribute;
            EXPECT_EQ(Message(ERR_NOTXTLAYER), "Specified layer is not a text layer!");
        }
    // The object itself does answer for its text; only its layer refuses.
    ASSERT_EQ(Call("getattribute", {TEXTOBJECT, 1, ATTRTEXT}), 0);
    EXPECT_STREQ(GetString(L, -1), "Hi");
}

TEST_F(TextObjectWindow, ABorderOfATextLayerFollowsTheGlyphs) {
    vcDisplay* d = Open();
    ASSERT_NE(d, nullptr);
    Ok("enablelayers");
    Ok("setfontstyle", {EDGE, double(BLUE), 2});
    Ok("textout", {20, 20, "|   |"});
    vcLayer* layer = Front(d);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->border.enabled, 1);
    EXPECT_EQ(layer->border.size, 2);
    EXPECT_EQ(layer->basePlacement->screenX, 20);  // the text alone, without its border
    const std::vector<uint32_t> shown = Shown(d, "text_layer_border");
    EXPECT_GT(Count(shown, WHITE), 10);
    EXPECT_GT(Count(shown, BLUE), 20);
    // Two pixels round each stroke, not round the whole text: black
    // between the two letters, blue beside each.
    const int row = 24;
    std::vector<int> strokes;
    for (int x = 0; x < kWidth; ++x)
        if (At(shown, x, row) == WHITE && (strokes.empty() || strokes.back() < x - 1)) strokes.push_back(x);
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_EQ(At(shown, strokes[0] - 1, row), BLUE);
    EXPECT_EQ(At(shown, strokes[0] - 2, row), BLUE);
    EXPECT_EQ(At(shown, strokes[0] - 3, row), 0u);
    // The strokes are four characters, or 32 pixels, apart, so the midpoint is 16 from each, far
    // beyond a border of 2.
    EXPECT_EQ(At(shown, (strokes[0] + strokes[1]) / 2, row), 0u);
}

// 1 when some row of the picture has a run of white pixels of odd length:
// a picture stretched to twice its size has none.
bool HasOddRun(const std::vector<uint32_t>& p, int width, int height) {
    for (int y = 0; y < height; ++y) {
        int run = 0;
        // The extra step at x == width reads no pixel; it closes a run that touches the right
        // edge, which would otherwise go unchecked.
        for (int x = 0; x <= width; ++x) {
            if (x < width && (p[size_t(y) * width + x] & 0xFFFFFF) == 0xFFFFFF) {
                ++run;
                continue;
            }
            // Runs of 2 or 4 pass on and a run of 3 ends the search. An empty run is even, so
            // black pixels in a row do no harm.
            if (run % 2) return true;
            run = 0;
        }
    }
    return false;
}

TEST_F(TextObjectWindow, AScaledTextLayerIsLaidOutAgainAtItsSize) {
    vcDisplay* d = Open();
    ASSERT_NE(d, nullptr);
    Ok("enablelayers");
    Ok("setfont", {":::default_sans", 16});
    Ok("textout", {4, 4, "Scale"});
    const vcLayerPlacement* plain = Front(d)->displayPlacement;
    const int32_t w = plain->screenWidth, h = plain->screenHeight;
    Ok("textout", {4, 30, "Scale", Options({{"scalex", 2}, {"scaley", 2}})});
    vcLayer* layer = Front(d);
    const vcLayerPlacement* shown = layer->displayPlacement;
    EXPECT_NE(shown, layer->basePlacement);
    EXPECT_EQ(layer->basePlacement->image, nullptr);
    EXPECT_NEAR(shown->screenWidth, 2 * w, 2);
    EXPECT_NEAR(shown->screenHeight, 2 * h, 2);
    ASSERT_NE(shown->image, nullptr);
    EXPECT_EQ(shown->imageAlpha, nullptr);
    const std::vector<uint32_t> pixels = Shown(d, "text_layer_scaled");
    const int small = Count(pixels, WHITE, 0, 0, kWidth, 30), big = Count(pixels, WHITE, 0, 30, kWidth, kHeight);
    // Double width and height mean about four times the pixels. Glyphs drawn afresh do not match
    // that exactly, hence 3 to 5: for 100 small pixels, between 300 and 500.
    EXPECT_GT(big, 3 * small);
    EXPECT_LT(big, 5 * small);
    // Drawn at the size, not stretched: the big text alone has odd runs.
    const std::vector<uint32_t> bottom(pixels.begin() + 30 * kWidth, pixels.end());
    EXPECT_TRUE(HasOddRun(bottom, kWidth, kHeight - 30));
    // The record keeps the first size.
    EXPECT_EQ(static_cast<const vcTextRecord*>(layer->basePlacement)->width, w);
}

TEST_F(TextObjectWindow, InsertLayerShowsATextObject) {
    vcDisplay* d = Open();
    ASSERT_NE(d, nullptr);
    Ok("enablelayers");
    Ok("createbrush", {1, 20, 20, double(RED)});
    Ok("displaybrush", {1, 0, 0});
    Ok("createtextobject", {1, "In"});
    // Position 1 is the back of the list, so the text object becomes the head and the brush moves
    // up to 2.
    Ok("insertlayer", {1, TEXTOBJECT, 1, 30, 10});
    vcLayer* layer = d->bgpic->layers.head;
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->objectType, OBJTYPE_TEXTOBJECT);
    EXPECT_EQ(CountLayers(d->bgpic), 2);
    const std::vector<uint32_t> shown = Shown(d);
    // Two characters of 8 pixels from x 30 end at 46. The place lies clear of the 20 x 20 brush,
    // which is now in front and would cover the text.
    EXPECT_GT(Count(shown, WHITE, 30, 10, 46, 19), 10);
}

// On a picture without layers an insert position beyond the end puts the
// layer on top, the only one: it is drawn at once.
TEST_F(TextObjectWindow, AnInsertPositionBeyondAnEmptyPictureStillDraws) {
    vcDisplay* d = Open();
    ASSERT_NE(d, nullptr);
    Ok("enablelayers");
    Ok("createbrush", {1, 20, 20, double(RED)});
    Ok("createtextobject", {1, "In"});
    for (const int position : {2, 5})
        for (const bool text : {false, true}) {
            SCOPED_TRACE(std::string(text ? "text object" : "brush") + " at " + std::to_string(position));
            // Each round needs a picture without layers, since that is the case under test. The
            // black check after it ties whatever shows later to this round's command.
            Ok("removelayers");
            ASSERT_EQ(Count(Shown(d), 0), kWidth * kHeight);
            // Brushes and text objects are numbered separately, so id 1 fits both commands.
            Ok(text ? "displaytextobject" : "displaybrush", {1, 30, 10, Options({{"insertpos", position}})});
            EXPECT_EQ(CountLayers(d->bgpic), 1);
            const std::vector<uint32_t> shown = Shown(d);
            if (text) EXPECT_GT(Count(shown, WHITE, 30, 10, 46, 19), 10);
            else EXPECT_EQ(Count(shown, RED), 20 * 20);
        }
}

TEST_F(TextObjectWindow, ALayerScaledDisplayGetsTextDrawnAtItsScale) {
    vcDisplay* d = OpenLayerScaledDisplay(80, 50, 160, 100);
    ASSERT_NE(d, nullptr);
    // This display comes with layers already on, so enablelayers is not called here.
    ASSERT_EQ(d->layersOn, 1u);
    Ok("setfont", {":::default_sans", 12});
    Ok("textout", {2, 2, "Twice"});
    vcLayer* layer = Front(d);
    ASSERT_NE(layer, nullptr);
    EXPECT_NE(layer->displayPlacement, layer->renderedPlacement);
    EXPECT_NEAR(layer->displayPlacement->screenWidth, 2 * layer->renderedPlacement->screenWidth, 2);
    const std::vector<uint32_t> pixels = Shown(d, "text_layer_display_scaled");
    EXPECT_GT(Count(pixels, WHITE), 40);
    // An odd run rules out a small picture merely doubled in size.
    EXPECT_TRUE(HasOddRun(pixels, kWidth, kHeight));
}

TEST_F(TextObjectWindow, AnAnchoredScaledTextOutEndsAtItsPointWithLayersOffAndOn) {
    vcDisplay* d = Open();
    ASSERT_NE(d, nullptr);
    Ok("setfont", {":::default_sans", 16});
    // An anchorx of 1 puts the right edge of the text at the given x, so the scaled text must grow
    // to the left from 150. The same table serves both calls.
    const vctest::Kept options = Options({{"scalex", 2}, {"scaley", 2}, {"anchorx", 1}});
    Ok("textout", {150, 5, "Wide", options});
    Ok("enablelayers");
    Ok("textout", {150, 50, "Wide", options});
    const std::vector<uint32_t> shown = Shown(d, "text_anchored_scaled");
    // The rightmost ink of each half.
    for (auto [top, bottom] : {std::pair{0, 48}, std::pair{48, kHeight}}) {
        // If nothing was drawn, right stays -1 and the first check below fails.
        int right = -1, left = kWidth;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (At(shown, x, y)) right = std::max(right, x), left = std::min(left, x);
        // The last glyph may leave a few empty columns before its edge, so ink ending anywhere
        // from 144 to 150 is accepted.
        EXPECT_GE(right, 144) << top;
        EXPECT_LE(right, 150) << top;
        EXPECT_LT(left, 100) << top;  // twice the size: wider than 50 pixels
    }
}

TEST_F(TextObjectWindow, PrintWithLayersMakesALayerAtTheCursorAndMovesIt) {
    vcDisplay* d = Open();
    ASSERT_NE(d, nullptr);
    Ok("print", {"ab"});
    const std::vector<uint32_t> plain = Shown(d);
    Ok("enablelayers");
    Ok("locate", {0, 20});
    Ok("print", {"a"});
    Ok("print", {"b\n"});
    // The newline takes the cursor back to the left margin and one topaz line down: 20 + 8 = 28.
    EXPECT_EQ(d->drawLimits[0], 0);
    EXPECT_EQ(d->drawLimits[1], 28);
    ASSERT_EQ(CountLayers(d->bgpic), 2);
    const vcLayer* second = Front(d);
    EXPECT_EQ(second->objectType, OBJTYPE_PRINT);
    // The first Print left the cursor 8 pixels on, after its one character, and the second layer
    // starts there.
    EXPECT_EQ(second->displayPlacement->screenX, 8);
    EXPECT_EQ(second->displayPlacement->screenY, 20);
    // The two layers show what one plain Print drew.
    const std::vector<uint32_t> shown = Shown(d);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(At(shown, x, 20 + y), At(plain, x, y)) << x << "," << y;
}

TEST_F(TextObjectWindow, SetLayerStyleChangesATextLayerAndGetLayerStyleReadsIt) {
    vcDisplay* d = Open();
    ASSERT_NE(d, nullptr);
    Ok("enablelayers");
    Ok("setfont", {":::default_sans", 16});
    Ok("textout", {10, 10, "Before"});
    Ok("setlayerstyle", {1, Fields({{"text", "After"}, {"color", double(RED)}})});
    vcLayer* layer = Front(d);
    ASSERT_EQ(layer->objectType, OBJTYPE_TEXTOUT);
    const auto* record = static_cast<const vcTextRecord*>(layer->basePlacement);
    EXPECT_STREQ(record->text, "After");
    EXPECT_EQ(record->style.colour, RED);
    std::vector<uint32_t> shown = Shown(d, "text_layer_restyled");
    EXPECT_GT(Count(shown, RED), 20);
    // No white may be left, or the old text would still show beneath the new.
    EXPECT_EQ(Count(shown, WHITE), 0);
    ASSERT_EQ(Call("getlayerstyle", {1}), 0);
    auto field = [&](const char* key) {
        // GetTable replaces the key with its value, and the table stays beneath it. Numbers come
        // back in std::to_string's form, so 16 reads "16.000000"; the expected values below are
        // built the same way.
        PushString(L, key);
        GetTable(L, -2);
        std::string v = GetValueType(L, -1) == VMT_STRING ? GetString(L, -1) : std::to_string(GetNumber(L, -1));
        // Pops the value, so the table is on top again for the next call. The string has been
        // copied by then.
        SetStackTop(L, -2);
        return v;
    };
    EXPECT_EQ(field("text"), "After");
    EXPECT_EQ(field("fontsize"), std::to_string(16.0));
    EXPECT_EQ(field("color"), std::to_string(double(RED)));
    EXPECT_EQ(field("font"), std::string(record->style.font->name));
    // Shadow and border bits switch the layer's own.
    Ok("setlayerstyle", {1, Options({{"fontstyle", SHADOW}})});
    EXPECT_EQ(Front(d)->shadow.enabled, 1);
    // The shadow bit ends up as the layer's own setting and is kept out of the text's style, just
    // as when TextOut makes the layer.
    EXPECT_EQ(static_cast<const vcTextRecord*>(Front(d)->basePlacement)->style.flags & SHADOW, 0u);

    // A text-object layer shows another object.
    Ok("createtextobject", {1, "A"});
    Ok("createtextobject", {2, "Longer"});
    Ok("displaytextobject", {1, 10, 50});
    // Layer 2 is the one made by displaytextobject; the text layer below it stays layer 1.
    Ok("setlayerstyle", {2, Options({{"id", 2}})});
    EXPECT_EQ(Front(d)->shownId, (vcObjectId{2, nullptr}));
    EXPECT_EQ(Front(d)->displayPlacement->screenWidth, Object({2, nullptr})->width);
}

TEST_F(TextObjectWindow, AMovingObjectIsLockedAndConvertsToABrush) {
    vcDisplay* d = Open();
    ASSERT_NE(d, nullptr);
    Ok("createtextobject", {1, "Move"});
    // With async set, the command returns a handle instead of running the whole move, and the
    // object stays locked while that draw exists.
    ASSERT_EQ(Call("movetextobject", {1, 0, 0, 100, 0, Options({{"async", 1}})}), 0);
    ASSERT_EQ(GetValueType(L, -1), VMT_LIGHTUSERDATA);
    const Pointer handle{GetUserData(L, -1)};
    EXPECT_EQ(Call("scaletextobject", {1, "200%", "200%"}), ERR_LOCKEDOBJ);
    EXPECT_EQ(Message(ERR_LOCKEDOBJ), "Cannot modify object while it is locked!");
    EXPECT_EQ(Call("freetextobject", {1}), ERR_LOCKEDOBJ);
    // Draws a single step of the move, enough to bring the text onto the window.
    ASSERT_EQ(Call("asyncdrawframe", {handle}), 0);
    EXPECT_GT(Count(Shown(d, "text_object_moving"), WHITE), 10);
    // Converting only reads the object, so the lock that stopped scaling and freeing does not
    // stand in its way.
    Ok("converttobrush", {TEXTOBJECT, 1, 2});
    vcBrush* brush = nullptr;
    ASSERT_EQ(FindBrushById(L, {2, nullptr}, &brush, 0), 0);
    const vcTextObject* o = Object({1, nullptr});
    EXPECT_EQ(brush->width, o->width);
    EXPECT_EQ(brush->height, o->height);
}

}  // namespace
}  // namespace texttest
