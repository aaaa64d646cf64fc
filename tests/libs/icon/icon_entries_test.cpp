/*
 * Drives the icon commands with entries taken from brushes and checks the entry lists they build.
 * A test makes numbered brushes, describes entries as script tables, runs a command and then walks
 * the icon's linked list or compares its pixels with the painter that made the brush. The lists
 * stay sorted by width, and entry positions seen by scripts count from 1. Other tests look up
 * icons by number or automatic id, and read their attributes.
 */
#include <gtest/gtest.h>

#include "core/runtime/runtime_attrs.h"
#include "libs/icon/icon_fixture.h"
#include "media/codecs/image_source.h"

namespace icontest {
namespace {

// Brush 20: a vector brush of 40 x 40 (its picture is never drawn here).
void MakeVectorBrush(int32_t number) {
    // A failed ASSERT in here leaves only this helper; the calling test goes on without the brush.
    vcImageSource* source = CreatePixelImageSource(40, 40);
    ASSERT_NE(source, nullptr);
    vcObjectId id{number, nullptr};
    vcBrush* b = nullptr;
    ASSERT_EQ(AddBrush(&id, BRUSHKIND_VECTOR, 40, 40, 40, 0, source, nullptr, NOTRANSPARENCY, nullptr, nullptr,
                       nullptr, &b),
              0);
}

TEST_F(IconTest, EntriesKeepAscendingWidthsAndRefuseWhatBreaksTheRules) {
    MakeBrush(1, 64, 64, Opaque(1));
    MakeBrush(2, 16, 16, Opaque(2));
    MakeBrush(3, 32, 32, Opaque(3));
    MakeBrush(4, 32, 32, Opaque(4));
    MakeBrush(5, 48, 48, Opaque(5));
    MakeBrush(6, 20, 20, Opaque(6));
    MakeBrush(7, 24, 24, Opaque(7));
    MakeVectorBrush(20);
    // The entries are given as 64 then 16 and must come out as 16, 64. The 32 image added next
    // lands between them, which is why the command returns position 2.
    Ok("createicon", {1, Entries({{{"image", 1}}, {{"image", 2}, {"standard", 1}}})});
    EXPECT_EQ(Sizes(1), (std::vector<std::pair<int32_t, int32_t>>{{16, 16}, {64, 64}}));
    Ok("addiconimage", {1, Entry({{"image", 3}})});
    EXPECT_EQ(Num(1), 2);

    struct Case {
        std::vector<EntryField> entry;
        vcErrorCode code;
        const char* message;
    };
    // At this point the icon holds 16 (standard), 32 and 64. Brush 4 repeats the size 32 x 32,
    // brush 5 asks for a second standard entry, and then is paired with a selected image of 20 x
    // 20 instead of 48 x 48. A null message means that only the code is compared.
    const Case cases[] = {
        {{{"image", 4}}, ERR_ICONSIZE, "Icon size used twice!"},
        {{{"image", 5}, {"standard", 1}}, ERR_ICONSTANDARD, "There can be only one standard icon size!"},
        {{{"image", 5}, {"selimage", 6}}, ERR_ICONPARMS, "Selected image parameters don't match normal image parameters!"},
        {{{"image", 20}}, ERR_ICONVECTOR, "Vector brushes must be the only icon entry!"},
        {{{"type", 7}, {"image", 5}}, ERR_WRONGUSAGE, nullptr},
        {{{"selimage", 5}}, ERR_MISSINGFIELD, "Table field \"Image\" must be specified!"},
        {{{"image", 99}}, ERR_FINDBRUSH, nullptr},
    };
    for (const Case& c : cases) {
        vcErrorCode err = Call("addiconimage", {1, Entry(c.entry)});
        EXPECT_EQ(err, c.code) << c.entry[0].name;
        if (c.message) {
            EXPECT_EQ(Message(err), c.message);
        }
        EXPECT_EQ(Sizes(1).size(), 3u) << "a refused entry leaves the icon as it was";
    }
    // Equal widths are different sizes.
    MakeBrush(8, 16, 32, Opaque(8));
    // An entry goes behind those of the same width, so 16 x 32 follows 16 x 16 and gets position
    // 2.
    Ok("addiconimage", {1, Entry({{"image", 8}})});
    EXPECT_EQ(Num(1), 2);
    EXPECT_EQ(Sizes(1), (std::vector<std::pair<int32_t, int32_t>>{{16, 16}, {16, 32}, {32, 32}, {64, 64}}));
}

TEST_F(IconTest, AVectorBrushIsTheOnlyAndStandardEntry) {
    MakeVectorBrush(20);
    MakeBrush(2, 16, 16, Opaque(2));
    // The entry does not ask to be standard, yet becomes so. It keeps its source and has no pixel
    // image, and saving such an icon is refused.
    Ok("createicon", {1, Entries({{{"image", 20}}})});
    vcIcon* icon = Icon(1);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->entries->standard, 1u);
    EXPECT_EQ(icon->entries->normal, nullptr);
    EXPECT_NE(icon->entries->vectorSource, nullptr);
    // Here a pixel image meets an icon that holds a vector brush; the table of refusals in the
    // test before covers the opposite order.
    EXPECT_EQ(Call("addiconimage", {1, Entry({{"image", 2}})}), ERR_ICONVECTOR);
    EXPECT_EQ(Call("saveicon", {1, "never.png"}), ERR_WRONGUSAGE);
}

TEST_F(IconTest, PixelsComeFromTheBrushWithItsAlphaChannelOrMask) {
    // On 16 x 16 pixels x * 16 + y runs from 0 to 255, so each pixel has its own alpha value and a
    // swapped or shifted pixel shows up. The shift binds tighter than the bitwise or, so the
    // colour is the same everywhere.
    const Painter translucent = [](int32_t x, int32_t y) { return uint32_t(x * 16 + y) << 24 | 0x123456; };
    MakeBrush(1, 16, 16, translucent, true);
    // A mask from a key colour: the left half keyed out.
    std::vector<uint32_t> keyed = Paint(24, 24, [](int32_t x, int32_t) { return x < 12 ? 0xFF00FF00u : 0xFF336699u; });
    vcBitMap *bitmap = nullptr, *mask = nullptr;
    ASSERT_EQ(CreateBitMapsFromARGB(keyed.data(), 0x00FF00, 24, 24, 24, 0, 0, nullptr, &bitmap, &mask, nullptr), 0);
    vcObjectId id{3, nullptr};
    vcBrush* b = nullptr;
    ASSERT_EQ(AddBrush(&id, BRUSHKIND_BITMAP, 24, 24, 24, 0, nullptr, bitmap, 0x00FF00, mask, nullptr, nullptr, &b), 0);

    // Brush 1 serves as both normal and selected image, which is allowed because the two trivially
    // agree in size and alpha.
    Ok("createicon", {1, Entries({{{"image", 1}, {"selimage", 1}}, {{"image", 3}}})});
    vcIcon* icon = Icon(1);
    ASSERT_NE(icon, nullptr);
    const vcIconEntry* e16 = icon->entries;
    EXPECT_EQ(e16->hasAlpha, 1u);
    EXPECT_EQ(Pixels(e16->normal, 16, 16), Paint(16, 16, translucent));
    EXPECT_EQ(Pixels(e16->selected, 16, 16), Paint(16, 16, translucent));
    const vcIconEntry* e24 = e16->next;
    EXPECT_EQ(e24->hasAlpha, 1u);
    // The keyed half comes back as 0x0000FF00: the mask turns into alpha 0 while the green of the
    // key colour stays in the pixel.
    EXPECT_EQ(Pixels(e24->normal, 24, 24),
              Paint(24, 24, [](int32_t x, int32_t) { return x < 12 ? 0x0000FF00u : 0xFF336699u; }));
    // An opaque normal image and a translucent selected one differ.
    MakeBrush(4, 20, 20, translucent, true);
    MakeBrush(5, 20, 20, Opaque(5));
    EXPECT_EQ(Call("addiconimage", {1, Entry({{"image", 5}, {"selimage", 4}})}), ERR_ICONPARMS);
}

TEST_F(IconTest, WhileThePreloadRunsTheBrushsKeptPictureIsCopied) {
    // A brush loaded during the preload: its picture waits in its source,
    // cut at the pending rectangle, keyed by its colour.
    vcImageSource* source = CreatePixelImageSource(8, 6);
    ASSERT_NE(source, nullptr);
    uint32_t* pixels = GetImageSourcePixels(source);
    // Column 3 holds the key colour. The other pixels carry their own index in the low bits, so
    // the expected values show exactly which source pixel was copied; their alpha byte is 0.
    for (int i = 0; i < 48; ++i) pixels[i] = (i % 8 == 3) ? 0x00ABCDEFu : 0x00100000u + uint32_t(i);
    vcObjectId id{1, nullptr};
    vcBrush* b = nullptr;
    ASSERT_EQ(AddBrush(&id, BRUSHKIND_BITMAP, 4, 4, 8, 0, source, nullptr, 0xABCDEF, nullptr, nullptr, nullptr, &b), 0);
    // The rectangle is x, y, width and height: columns 2 to 5 and rows 1 to 4 of the 8 x 6 source.
    b->pendingRect[0] = 2;
    b->pendingRect[1] = 1;
    b->pendingRect[2] = 4;
    b->pendingRect[3] = 4;
    SetRuntimeAttrs(nullptr, RTATTR_PRELOAD, 1u, 0u);
    vcErrorCode err = Call("createicon", {1, Entries({{{"image", 1}}})});
    // The attribute is cleared before the result is asserted, since a failed ASSERT returns at
    // once and would skip the reset.
    SetRuntimeAttrs(nullptr, RTATTR_PRELOAD, 0u, 0u);
    ASSERT_EQ(err, 0) << Message(err);
    const vcIconEntry* e = Icon(1)->entries;
    EXPECT_EQ(e->hasAlpha, 1u);
    std::vector<uint32_t> expected;
    // The index is counted in source rows of 8 pixels: x = 2, y = 1 is pixel 10 and becomes
    // 0xFF10000A. Column 3 keeps the key colour with alpha 0, and the rest become opaque.
    for (int y = 1; y < 5; ++y)
        for (int x = 2; x < 6; ++x) expected.push_back(x == 3 ? 0x00ABCDEFu : 0xFF100000u + uint32_t(y * 8 + x));
    EXPECT_EQ(Pixels(e->normal, 4, 4), expected);
}

TEST_F(IconTest, RemovingAndChoosingTheStandardEntry) {
    MakeBrush(1, 16, 16, Opaque(1));
    MakeBrush(2, 32, 32, Opaque(2));
    MakeBrush(3, 48, 48, Opaque(3));
    Ok("createicon", {1, Entries({{{"image", 1}}, {{"image", 2}, {"standard", 1}}, {{"image", 3}}})});
    // Reads the list afresh on each call, so its length also shows how many entries are left.
    auto standards = [&] {
        std::vector<uint32_t> s;
        for (const vcIconEntry* e = Icon(1)->entries; e; e = e->next) s.push_back(e->standard);
        return s;
    };
    struct Case {
        const char* command;
        int position;
        vcErrorCode code;
        std::vector<uint32_t> standardsAfter;
    };
    // The order matters, as each case starts from what the one before left. Position 0 clears the
    // standard entry but cannot be removed. Removing the standard entry from {1, 0, 0} leaves {0,
    // 0}, so no other entry takes its place. The final case fails because an icon must keep its
    // last entry.
    const Case cases[] = {
        {"setstandardiconimage", 3, 0, {0, 0, 1}},
        {"setstandardiconimage", 0, 0, {0, 0, 0}},
        {"setstandardiconimage", 4, ERR_ICONENTRY, {0, 0, 0}},
        {"setstandardiconimage", 1, 0, {1, 0, 0}},
        {"removeiconimage", 4, ERR_ICONENTRY, {1, 0, 0}},
        {"removeiconimage", 0, ERR_ICONENTRY, {1, 0, 0}},
        {"removeiconimage", 1, 0, {0, 0}},
        {"removeiconimage", 2, 0, {0}},
        {"removeiconimage", 1, ERR_WRONGUSAGE, {0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call(c.command, {1, c.position}), c.code) << c.command << " " << c.position;
        EXPECT_EQ(standards(), c.standardsAfter) << c.command << " " << c.position;
    }
    EXPECT_EQ(Message(ERR_ICONENTRY), "Specified icon entry is out of range!");
    EXPECT_EQ(Sizes(1), (std::vector<std::pair<int32_t, int32_t>>{{32, 32}}));
}

TEST_F(IconTest, CreateIconReadsEntriesUntilNilAndFreesWhatFailed) {
    MakeBrush(1, 16, 16, Opaque(1));
    MakeBrush(2, 16, 16, Opaque(2));
    Ok("createicon", {5, Entries({{{"image", 1}}})});
    // A list whose second element is a number.
    NewTable(L);
    PushEntry({{"image", 1}});
    SetTableIndexRaw(L, -2, 0);
    PushNumber(L, 3);
    SetTableIndexRaw(L, -2, 1);
    Kept notATable = Keep();
    struct Case {
        Arg entries;
        vcErrorCode code;
    };
    const Case cases[] = {
        {notATable, ERR_TABLEORNIL},
        {Entries({}), ERR_WRONGUSAGE},
        {Entries({{{"image", 1}}, {{"image", 2}}}), ERR_ICONSIZE},
    };
    for (const Case& c : cases) {
        // Icon 5 is made again in each round; without it a null result would not prove that the
        // failing call removed the old icon. In the last case the first entry is good and the
        // second one repeats its size.
        Ok("createicon", {5, Entries({{{"image", 1}}})});
        EXPECT_EQ(Call("createicon", {5, c.entries}), c.code);
        EXPECT_EQ(Icon(5), nullptr) << "the old icon went first, the new one is not made";
    }
    EXPECT_EQ(Message(ERR_TABLEORNIL), "Table or Nil expected!");
    // Entries after a Nil are not read.
    NewTable(L);
    PushEntry({{"image", 1}});
    SetTableIndexRaw(L, -2, 0);
    PushEntry({{"image", 99}});
    SetTableIndexRaw(L, -2, 2);
    Ok("createicon", {5, Keep()});
    EXPECT_EQ(Sizes(5).size(), 1u);
}

TEST_F(IconTest, IconsAreFoundByNumberOrAutomaticId) {
    MakeBrush(1, 16, 16, Opaque(1));
    // With Nil as its id the command returns a pointer that identifies the icon. In lookups it
    // goes into the second field of the id, with 0 as the number.
    Ok("createicon", {Nil{}, Entries({{{"image", 1}}})});
    ASSERT_EQ(GetValueType(L, 1), VMT_LIGHTUSERDATA);
    void* automatic = GetUserData(L, 1);
    vcIcon* icon = nullptr;
    EXPECT_EQ(FindIconById({0, automatic}, &icon), 0);
    EXPECT_EQ(FindIconById({7, nullptr}, &icon), ERR_FINDICON);
    // The number in the text comes from the failed lookup just before, so no other failing call
    // may come between them.
    EXPECT_EQ(Message(ERR_FINDICON), "Could not find icon 7!");
    EXPECT_EQ(Call("freeicon", {vctest::Pointer{automatic}}), 0);
    // A lost automatic id gives a different code from an unknown number, which gives ERR_FINDICON.
    EXPECT_EQ(FindIconById({0, automatic}, &icon), ERR_FINDARRAY);
    EXPECT_EQ(Call("freeicon", {7}), ERR_FINDICON);

    Ok("createicon", {2, Entries({{{"image", 1}}})});
    vcIconImage image{};
    ASSERT_EQ(FindIconById({2, nullptr}, &icon), 0);
    EXPECT_EQ(GetIconImage(icon, 1, &image), 0);
    EXPECT_EQ(image.width, 16);
    EXPECT_EQ(image.selected, nullptr);
    EXPECT_EQ(Pixels(image.normal, 16, 16), Paint(16, 16, Opaque(1)));
    EXPECT_EQ(GetIconImage(icon, 2, &image), ERR_ICONENTRY);
}

}  // namespace
}  // namespace icontest

namespace icontest {
namespace {

TEST_F(IconTest, AttributesCountEntriesAndDescribeOneByPosition) {
    MakeBrush(1, 16, 16, Opaque(1));
    MakeBrush(2, 32, 24, Opaque(2));
    Ok("createicon", {1, Entries({{{"image", 1}, {"selimage", 1}}, {{"image", 2}, {"standard", 1}}})});
    enum { ICON = 59, WIDTH = 0, HEIGHT = 1, NUMFRAMES = 11, NUMENTRIES = 98, STANDARD = 99 };
    struct Case {
        int attribute;
        int entry;
        double value;  // -1: ERR_ICONENTRY
    };
    // Entry 0 works for the two attributes that concern the whole icon: the number of entries and
    // the position of the standard one. The others need a position from 1 to 2, so 0 and 3 fail.
    // An entry has 2 frames when it has a selected image and 1 when it has none.
    const Case cases[] = {
        {NUMENTRIES, 0, 2}, {STANDARD, 0, 2}, {WIDTH, 2, 32}, {HEIGHT, 2, 24}, {NUMFRAMES, 1, 2},
        {NUMFRAMES, 2, 1},  {WIDTH, 3, -1},   {HEIGHT, 0, -1},
    };
    for (const Case& c : cases) {
        vcErrorCode err = Call("getattribute", {ICON, 1, c.attribute, c.entry});
        if (c.value < 0) {
            EXPECT_EQ(err, ERR_ICONENTRY) << c.attribute << " of " << c.entry;
            continue;
        }
        ASSERT_EQ(err, 0) << Message(err);
        EXPECT_EQ(Num(1), c.value) << c.attribute << " of " << c.entry;
    }
    Ok("setstandardiconimage", {1, 0});
    // The entry argument may be left out here, and 0 is the answer when no entry is standard.
    Ok("getattribute", {ICON, 1, STANDARD});
    EXPECT_EQ(Num(1), 0);
    EXPECT_EQ(Call("getattribute", {ICON, 2, NUMENTRIES}), ERR_FINDICON);
}

}  // namespace
}  // namespace icontest
