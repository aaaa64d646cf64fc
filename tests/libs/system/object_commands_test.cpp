// The object commands over records their libraries keep only for holders:
// an object the script frees (or replaces onto its id) while a layer still
// shows it is gone for every command that names objects or walks them,
// while the layer draws on with it; once the layer goes nothing is left.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/abi/vcplugin.h"
#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"
#include "display/graphics/attributes.h"
#include "layers/layer_command_fixture.h"
#include "libs/system/system_library.h"
#include "media/anim/anim_library.h"
#include "plugins/sys_slots.h"
#include "scene/layer_redraw.h"
#include "support/heap_in_use.h"
#include "text/font_cache.h"
#include "text/text_library.h"

namespace brushtest {
namespace {

enum class Kind { BRUSH, ANIM, TEXT_OBJECT, BGPIC, CLIP_REGION };

struct KeptRow {
    const char* name;
    Kind kind;
    uint32_t type;
    const char* freeCommand;
};

const KeptRow kKinds[] = {
    {"Brush", Kind::BRUSH, OBJTYPE_BRUSH, "freebrush"},
    {"Anim", Kind::ANIM, OBJTYPE_ANIM, "freeanim"},
    {"TextObject", Kind::TEXT_OBJECT, OBJTYPE_TEXTOBJECT, "freetextobject"},
    {"BGPic", Kind::BGPIC, OBJTYPE_BGPIC, "freebgpic"},
    {"ClipRegion", Kind::CLIP_REGION, OBJTYPE_CLIPREGION, "freeclipregion"},
};

enum class Op { FREE, REPLACE };

struct KeptCell {
    KeptRow row;
    Op op;
};

std::vector<KeptCell> Cells() {
    std::vector<KeptCell> cells;
    for (const KeptRow& r : kKinds)
        for (Op op : {Op::FREE, Op::REPLACE}) cells.push_back({r, op});
    return cells;
}

std::string Describe(const KeptCell& c) {
    return std::string(c.row.name) + (c.op == Op::FREE ? "_Freed" : "_ReplacedOntoItsId");
}
std::string CellName(const testing::TestParamInfo<KeptCell>& info) { return Describe(info.param); }
void PrintTo(const KeptCell& c, std::ostream* os) { *os << Describe(c); }

constexpr int32_t kScreen = 64;
enum { CLIP_BOX = 14 };

class KeptObjects : public LayerCommandTest, public testing::WithParamInterface<KeptCell> {
protected:
    void SetUp() override {
        LayerCommandTest::SetUp();
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenAnimLibrary(L), 0);
        ASSERT_EQ(OpenTextLibrary(L), 0);
        ASSERT_EQ(OpenSystemLibrary(L), 0);
        SetStackTop(L, 0);
        ASSERT_EQ(InitFonts(L), 0);
    }
    void TearDown() override {
        FreeDisplayLayers(L, bgpic, 1, 1);
        FreeAllText(L);
        LayerCommandTest::TearDown();
    }

    // Object 1 of the kind, held by layer 1.
    void Show(Kind kind) {
        switch (kind) {
        case Kind::BRUSH: ShowBrush(1, RED, 4, 6); break;
        case Kind::ANIM:
            MakeTestAnim({1, nullptr}, 20, 16, {0xC04020, 0x2080C0});
            Ok("displayanimframe", {1, 4, 6, 1});
            break;
        case Kind::TEXT_OBJECT:
            Ok("createtextobject", {1, "Hi"});
            Ok("displaytextobject", {1, 4, 6});
            break;
        case Kind::BGPIC:
            Ok("createbgpic", {1, 20, 16, 0xC04020});
            Ok("displaybgpicpart", {1, 0, 0, 20, 16, 4, 6});
            break;
        case Kind::CLIP_REGION:
            ShowBrush(2, RED, 4, 6, 20, 16);
            Ok("createclipregion", {1, CLIP_BOX, 4, 6, 8, 8});
            // One style table for every round: kept tables stay for the test.
            if (!clipStyle) clipStyle = Fields({{"clipregion", 1}});
            Ok("setlayerstyle", {1, *clipStyle});
            break;
        }
    }
    // A new object 1 of the kind, made onto the id of the held one.
    void Replace(Kind kind) {
        switch (kind) {
        case Kind::BRUSH: Ok("createbrush", {1, 8, 8, 0x00FF00}); break;
        case Kind::ANIM:
            Ok("createbrush", {9, 8, 8, 0x00FF00});
            Ok("createanim", {1, 9, 8, 8, 1, 1});
            break;
        case Kind::TEXT_OBJECT: Ok("createtextobject", {1, "Yo"}); break;
        case Kind::BGPIC: Ok("createbgpic", {1, 8, 8, 0x00FF00}); break;
        case Kind::CLIP_REGION: Ok("createclipregion", {1, CLIP_BOX, 0, 0, 4, 4}); break;
        }
    }

    std::optional<Kept> clipStyle;

    // What a full redraw of the layers makes of the display.
    std::vector<uint32_t> Redrawn() {
        RedrawLayerArea(L, display, bgpic, display->compositionBuffer, 0, 0, kScreen, kScreen, 0);
        std::vector<uint32_t> all;
        for (int32_t y = 0; y < kScreen; ++y)
            for (int32_t x = 0; x < kScreen; ++x) all.push_back(Composed(x, y));
        return all;
    }
    double Number(const char* command, const std::vector<Arg>& args, int result = 1) {
        EXPECT_EQ(Call(command, args), 0) << command;
        return Num(result);
    }
    // The ids GetObjects lists for the type: numbers, and automatic ids as
    // their addresses.
    std::vector<const void*> Listed(uint32_t type) {
        Ok("getobjects", {double(type)});
        std::vector<const void*> ids;
        const int count = int(Num(2));
        for (int i = 0; i < count; ++i) {
            GetTableIndexRaw(L, 1, i);
            ids.push_back(GetValueType(L, -1) == VMT_LIGHTUSERDATA ? GetUserData(L, -1)
                                                                    : reinterpret_cast<const void*>(intptr_t(GetNumber(L, -1))));
            SetStackTop(L, -2);
        }
        return ids;
    }
};

TEST_P(KeptObjects, AreGoneForTheScriptWhileTheLayerDrawsThem) {
    const KeptCell& c = GetParam();
    const uint32_t type = c.row.type;
    const double countBefore = Number("getattribute", {double(type), 0, ATTRCOUNT});
    Show(c.row.kind);
    vcObjectHeader* held = FindObject(type, {1, nullptr});
    ASSERT_NE(held, nullptr);
    Ok("setobjectdata", {double(type), 1, "k", 5});
    const std::vector<uint32_t> before = Redrawn();

    if (c.op == Op::FREE) Ok(c.row.freeCommand, {1});
    else Replace(c.row.kind);

    // The layer keeps the record under its automatic id and draws it.
    ASSERT_EQ(FindObjectOrKept(type, {0, held}), held);
    EXPECT_EQ(Redrawn(), before);

    // Every command that names or walks objects passes over it.
    const Arg autoId = Pointer{held};
    const bool replaced = c.op == Op::REPLACE;
    EXPECT_EQ(Number("haveobject", {double(type), 1}), replaced ? 1 : 0);
    EXPECT_EQ(FindObject(type, {1, nullptr}) == held, false);
    EXPECT_EQ(Number("haveobject", {double(type), autoId}), 0);
    EXPECT_EQ(Number("getobjecttype", {autoId}), -1);
    EXPECT_EQ(Number("getattribute", {double(type), 0, ATTRCOUNT}), countBefore + (replaced ? 1 : 0));
    const std::vector<const void*> listed = Listed(type);
    EXPECT_EQ(listed.size(), size_t(countBefore) + (replaced ? 1 : 0));
    for (const void* id : listed) EXPECT_NE(id, static_cast<const void*>(held));
    EXPECT_EQ(Call("getattribute", {double(type), autoId, ATTRWIDTH}), ERR_FINDARRAY);
    EXPECT_EQ(Call("haveobjectdata", {double(type), autoId, "k"}), ERR_FINDARRAY);
    EXPECT_EQ(Call("getobjectdata", {double(type), autoId, "k"}), ERR_FINDARRAY);
    EXPECT_EQ(Call("setobjectdata", {double(type), autoId, "k", 6}), ERR_FINDARRAY);
    EXPECT_EQ(Call("clearobjectdata", {double(type), autoId}), ERR_FINDARRAY);
    const vcPluginObjectId pluginId{0, held};
    EXPECT_EQ(SysObjectExists(type, &pluginId), 0);
    // A replacement starts without the old object's data.
    if (replaced) {
        EXPECT_EQ(Number("haveobjectdata", {double(type), 1, "k"}), 0);
    }

    // Once the layer goes, the record goes with it.
    Ok("removelayer", {1});
    EXPECT_EQ(FindObjectOrKept(type, {0, held}), nullptr);
    EXPECT_EQ(Number("getattribute", {double(type), 0, ATTRCOUNT}), countBefore + (replaced ? 1 : 0));
    Redrawn();
}

// The automatic id a layer's style reads for the record it keeps is no
// handle for the script: another layer given it answers the not-found code
// and shows what it showed, before and after the holder goes. The holder
// itself may be given its own style back.
TEST_P(KeptObjects, AreNotHandedToAnotherLayerThroughTheirAutomaticId) {
    const KeptCell& c = GetParam();
    const uint32_t type = c.row.type;
    const bool region = c.row.kind == Kind::CLIP_REGION;
    Show(c.row.kind);
    vcObjectHeader* held = FindObject(type, {1, nullptr});
    ASSERT_NE(held, nullptr);
    ShowBrush(7, GREEN, 30, 30);
    // Brush 7's layer shows brush 7 unclipped (a restyle makes a new record).
    auto showsItsOwn = [&](int position) {
        const vcLayer* other = GetLayerByIndex(bgpic, position);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->objectType, uint32_t(OBJTYPE_BRUSH));
        EXPECT_EQ(other->objectId, (vcObjectId{7, nullptr}));
        EXPECT_EQ(other->basePlacement->clipRegion, nullptr);
    };
    if (c.op == Op::FREE) Ok(c.row.freeCommand, {1});
    else Replace(c.row.kind);

    const char* key = region ? "clipregion" : "id";
    Ok("getlayerstyle", {1});
    const Kept style = Keep();
    GetTableIndexRaw(L, VM_REGISTRYINDEX, style.ref);
    PushString(L, key);
    GetTable(L, -2);
    ASSERT_EQ(GetValueType(L, -1), VMT_LIGHTUSERDATA);
    EXPECT_EQ(GetUserData(L, -1), static_cast<void*>(held));

    // As a layer shows the kind: a bgpic through a part of it.
    const double layerType = c.row.kind == Kind::BGPIC ? uint32_t(OBJTYPE_BGPICPART) : type;
    const Kept given = region ? Fields({{"clipregion", Pointer{held}}})
                              : Fields({{"type", layerType}, {"id", Pointer{held}}});
    const std::vector<uint32_t> before = Redrawn();
    EXPECT_EQ(Call("setlayerstyle", {2, given}), ERR_FINDARRAY);
    showsItsOwn(2);
    EXPECT_EQ(Redrawn(), before);

    Ok("setlayerstyle", {1, style});
    vcLayer* holder = GetLayerByIndex(bgpic, 1);
    if (region) EXPECT_EQ(holder->basePlacement->clipRegion, static_cast<void*>(held));
    else EXPECT_EQ(holder->objectId, (vcObjectId{0, held}));
    EXPECT_EQ(Redrawn(), before);

    Ok("removelayer", {1});
    ASSERT_EQ(FindObjectOrKept(type, {0, held}), nullptr);
    EXPECT_EQ(Call("setlayerstyle", {1, given}), ERR_FINDARRAY);
    showsItsOwn(1);
    Redrawn();
}

// Round after round the object is shown by a layer, let go by the script
// and the layers freed: each kept record goes with its last layer and
// nothing else stays behind, so after 300 rounds the heap holds what it
// held after 30 (the script's garbage collected).
TEST_P(KeptObjects, LeaveNothingBehindRoundAfterRound) {
    const KeptCell& c = GetParam();
    auto round = [&] {
        Show(c.row.kind);
        vcObjectHeader* held = FindObject(c.row.type, {1, nullptr});
        if (c.op == Op::FREE) Ok(c.row.freeCommand, {1});
        else Replace(c.row.kind);
        Ok("freelayers");
        EXPECT_EQ(FindObjectOrKept(c.row.type, {0, held}), nullptr);
        if (c.op == Op::REPLACE) Ok(c.row.freeCommand, {1});
        presented.clear();
        Ok("collectgarbage");
    };
    for (int i = 0; i < 30; ++i) round();
    const size_t after30 = vctest::HeapInUse();
    for (int i = 30; i < 300; ++i) round();
    const size_t after300 = vctest::HeapInUse();
    EXPECT_LE(after300, after30 + 1024) << after300 - after30 << " bytes more";
}

INSTANTIATE_TEST_SUITE_P(EveryKeptKind, KeptObjects, testing::ValuesIn(Cells()), CellName);

}  // namespace
}  // namespace brushtest
