// Objects that other objects hold, freed, replaced onto their id, or freed
// from inside an event handler while held: every holder lets go (or keeps
// the object alive while it still draws it), and a whole-display draw and a
// redraw of every display afterwards read nothing freed. The player runs
// under the sanitizer build, which stops it at the first freed read.
#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <string>
#include <vector>

#include "support/applet_lines.h"
#include "support/paths.h"
#include "support/player_run.h"

using vctest::AppletLines;
using vctest::PlayerResult;
using vctest::TempDir;

namespace {

// How the held object goes.
struct Route {
    const char* name;
    bool replace;    // made again onto its id, else freed
    bool inHandler;  // from inside an event handler
};
const Route kRoutes[] = {
    {"free", false, false},
    {"replace", true, false},
    {"free in a handler", false, true},
};

// One holder of one kind of object: `before` makes the object held, the
// route's step lets it go, `after` uses the holder again and returns to one
// shown display without selection, double buffer or layers. $R (region),
// $B (brush), $P and $Q (bgpics), $S and $T (sprites) are ids fresh for
// each route.
struct HolderRow {
    const char* name;
    const char* free;
    const char* replace;
    const char* before;
    const char* after;
    int refusal = 0;  // the code both steps fail with; 0: they succeed
};

const char* const kFreeRegion = "freeclipregion $R";
const char* const kReplaceRegion = "createclipregion $R 14 1 1 4 4";

const HolderRow kClipRegionRows[] = {
    {"the target of another display", kFreeRegion, kReplaceRegion,
     "createclipregion $R 14 2 2 10 10; selectdisplay 2; setclipregion $R; selectdisplay 1",
     "selectdisplay 2; box 0 0 64 48 255; selectdisplay 1"},
    {"a sprite entry on another display", kFreeRegion, kReplaceRegion,
     "createclipregion $R 14 2 2 10 10; createbrush $B 8 8 65280; createsprite $S 3 $B;"
     "selectdisplay 2; setclipregion $R; displaysprite $S 1 1; selectdisplay 1",
     "selectdisplay 2; displaysprite $S 5 5; freesprite $S; freebrush $B; selectdisplay 1"},
    {"the shown bgpic while another bgpic is selected for layers", kFreeRegion, kReplaceRegion,
     "createbgpic $P 64 48; createclipregion $R 14 2 2 10 10; setclipregion $R; enablelayers; selectbgpic $P",
     "endselect; box 0 0 64 48 255; disablelayers; freebgpic $P"},
    {"the double buffer suspended by a brush selection", kFreeRegion, kReplaceRegion,
     "createbrush $B 16 16; createclipregion $R 14 2 2 10 10; begindoublebuffer; setclipregion $R; selectbrush $B",
     "endselect; box 0 0 64 48 255; flip; enddoublebuffer; freebrush $B"},
    {"a bgpic selected for layers before", kFreeRegion, kReplaceRegion,
     "createbgpic $P 64 48; createclipregion $R 14 2 2 10 10; enablelayers; selectbgpic $P; setclipregion $R;"
     "endselect",
     "selectbgpic $P; box 0 0 64 48 255; endselect; disablelayers; freebgpic $P"},
    {"a bgpic no longer shown", kFreeRegion, kReplaceRegion,
     "createbgpic $P 64 48; createbgpic $Q 64 48; displaybgpic $P; createclipregion $R 14 2 2 10 10;"
     "setclipregion $R; displaybgpic $Q",
     "enablelayers; selectbgpic $P; box 0 0 64 48 255; endselect; removelayers; disablelayers; freebgpic $P"},
    // Layers keep the region they were made through until they go.
    {"a layer made through the region", kFreeRegion, kReplaceRegion,
     "createclipregion $R 14 2 2 10 10; enablelayers; setclipregion $R; box 0 0 20 20 255; setclipregion -1",
     "beginrefresh 1; endrefresh; box 4 4 8 8 65280; removelayers; box 0 0 64 48 255; removelayers; disablelayers"},
    {"a turned layer restyled to another region", kFreeRegion, kReplaceRegion,
     "createclipregion $R 14 2 2 10 10; createclipregion $Q 14 4 4 12 12; enablelayers; setclipregion $R;"
     "box 0 0 20 20 255 {rotate=30}; setclipregion -1; setlayerstyle 1 {clipregion=$Q}",
     "beginrefresh 1; endrefresh; setlayerstyle 1 {rotate=10}; removelayers; disablelayers; freeclipregion $Q"},
};

const char* const kFreeBGPic = "freebgpic $P";
const char* const kReplaceBGPic = "createbgpic $P 32 32 255";

const HolderRow kBGPicRows[] = {
    {"shown by another display", kFreeBGPic, kReplaceBGPic,
     "createbgpic $P 64 48; selectdisplay 2; displaybgpic $P; selectdisplay 1",
     "selectdisplay 2; box 0 0 64 48 255; beginrefresh 1; endrefresh; createbgpic $Q 64 48; displaybgpic $Q;"
     "selectdisplay 1"},
    {"shown in part by a layer", kFreeBGPic, kReplaceBGPic,
     "createbgpic $P 32 32 65280; enablelayers; displaybgpicpart $P 0 0 16 16 4 4 1",
     "beginrefresh 1; endrefresh; removelayers; disablelayers"},
    // The transition draws the picture as the new display picture while
    // the layer it shows is a brush.
    {"drawn by a running bgpicemu transition", kFreeBGPic, kReplaceBGPic,
     "createbgpic $P 64 48 65280; createbrush $B 16 16 255; enablelayers; displaybrush $B 0 0 {hidden=1};"
     "fx=showlayerfx 1 {type=78,async=1,bgpicemu=1,bgpic=$P}; asyncdrawframe @fx",
     "asyncdrawframe @fx; asyncdrawframe @fx; finishasyncdraw @fx; removelayers; disablelayers; freebrush $B"},
    // A transition reads the picture its layer shows: it stays locked.
    {"shown by a layer under a running transition", kFreeBGPic, kReplaceBGPic,
     "createbgpic $P 32 32 65280; enablelayers; displaybgpicpart $P 0 0 16 16 4 4 {hidden=1};"
     "fx=showlayerfx 1 {type=78,async=1}; asyncdrawframe @fx",
     "asyncdrawframe @fx; finishasyncdraw @fx; removelayers; disablelayers; freebgpic $P", 1314},
};

const char* const kFreeSprite = "freesprite $S";
const char* const kReplaceSprite = "createsprite $S 3 $B";

const HolderRow kSpriteRows[] = {
    {"shown on another display", kFreeSprite, kReplaceSprite,
     "createbrush $B 8 8 65280; createsprite $S 3 $B; selectdisplay 2; displaysprite $S 1 1; selectdisplay 1",
     "selectdisplay 2; box 0 0 64 48 255; removesprites; selectdisplay 1; freebrush $B"},
    {"linked into a sprite shown on another display", kFreeSprite, kReplaceSprite,
     "createbrush $B 8 8 65280; createsprite $S 3 $B; createsprite $T 32 $S $S; selectdisplay 2;"
     "displaysprite $T 1 1; selectdisplay 1",
     "selectdisplay 2; box 0 0 64 48 255; removesprites; selectdisplay 1; freebrush $B"},
    // A move reads the sprite's frames: it stays locked.
    {"moved by a running move", kFreeSprite, kReplaceSprite,
     "createbrush $B 8 8 65280; createsprite $S 3 $B; mv=movesprite $S 0 0 30 30 {async=1}; asyncdrawframe @mv",
     "asyncdrawframe @mv; finishasyncdraw @mv; removesprites; freesprite $S; freebrush $B", 1314},
};

std::string Substitute(std::string text, int route) {
    const struct {
        const char* name;
        int base;
    } ids[] = {{"$R", 10}, {"$B", 20}, {"$P", 30}, {"$Q", 40}, {"$S", 50}, {"$T", 60}};
    for (const auto& id : ids)
        for (size_t at; (at = text.find(id.name)) != std::string::npos;)
            text.replace(at, 2, std::to_string(id.base + route));
    return text;
}

// Draws over the whole of each display and redraws everything it shows.
const char* const kDrawAndRedraw =
    "selectdisplay 1; box 0 0 640 480 16711680; beginrefresh 1; endrefresh;"
    "selectdisplay 2; box 0 0 64 48 16711680; beginrefresh 1; endrefresh; selectdisplay 1";

// Runs every route of the row in one player, display 2 beside display 1.
void RunRow(const HolderRow& row) {
    AppletLines script;
    script.Run("createdisplay 2 {width=64,height=48,hidden=1}; opendisplay 2; selectdisplay 1");
    for (int i = 0; i < int(std::size(kRoutes)); ++i) {
        const Route& route = kRoutes[i];
        std::string act = Substitute(route.replace ? row.replace : row.free, i);
        if (row.refusal) act = "exitonerror 0;" + act + "; code=getlasterror; consoleprint @code; exitonerror 1";
        script.Run(Substitute(row.before, i));
        if (route.inHandler) script.RunInHandler(act);
        else script.Run(act);
        script.Run(Substitute(row.after, i));
        script.Run(kDrawAndRedraw);
        script.Print(route.name);
    }
    TempDir dir;
    vctest::WriteWindowlessApplet(dir.file("a.vca"), script.Script());
    PlayerResult r = vctest::RunPlayerBinary({"-QUIET", dir.file("a.vca")}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected;
    for (const Route& route : kRoutes)
        expected += (row.refusal ? std::to_string(row.refusal) + "\n" : "") + route.name + "\n";
    EXPECT_EQ(r.out, expected) << r.err;
}

std::string RowName(const testing::TestParamInfo<HolderRow>& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
}

class ClipRegionHolders : public testing::TestWithParam<HolderRow> {};
TEST_P(ClipRegionHolders, LetGoOfAFreedOrReplacedRegion) { RunRow(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Rows, ClipRegionHolders, testing::ValuesIn(kClipRegionRows), RowName);

class BGPicHolders : public testing::TestWithParam<HolderRow> {};
TEST_P(BGPicHolders, KeepAFreedOrReplacedBGPicWhileTheyDrawIt) { RunRow(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Rows, BGPicHolders, testing::ValuesIn(kBGPicRows), RowName);

class SpriteHolders : public testing::TestWithParam<HolderRow> {};
TEST_P(SpriteHolders, LetGoOfAFreedOrReplacedSprite) { RunRow(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Rows, SpriteHolders, testing::ValuesIn(kSpriteRows), RowName);

}  // namespace
