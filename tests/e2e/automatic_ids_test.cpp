// Automatic ids in the script's hands. Every command that makes an object,
// given one (the light user data of another object) where its new id goes,
// makes a new object under an automatic id of its own, as with Nil, and
// leaves the object the id named as it was, whether that one lives or is
// kept only for a holder after the script freed it. And the automatic id of
// such a kept record names nothing for the script.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/applet_lines.h"
#include "support/cdxl_writer.h"
#include "support/paths.h"
#include "support/picture_writers.h"
#include "support/player_run.h"
#include "support/pty.h"
#include "support/sound_files.h"

using vctest::AppletLines;
using vctest::PlayerResult;
using vctest::TempDir;

namespace {

// A command that makes an object: `make` calls it with $ID where the new
// id goes; `kept` names the global holding the automatic id of a kept
// record (of the same kind where a layer or a display keeps that kind, else
// a brush's); `type` is the object type made, 0 where none is listed.
// MonitorDirectory reads its id the same way, but this platform has no
// directory monitors: it makes nothing, whatever the id.
struct MakerRow {
    const char* name;
    int type;
    const char* make;
    const char* kept = "kb";
};

const MakerRow kMakers[] = {
    {"CreateBrush", 3, "createbrush $ID 8 8 255"},
    {"CopyBrush", 3, "copybrush @bs $ID"},
    {"LoadBrush", 3, "loadbrush $ID \"a.bmp\""},
    {"CreateShadowBrush", 3, "createshadowbrush $ID @bs 255"},
    {"CreateBorderBrush", 3, "createborderbrush $ID @bs 255"},
    {"RGBArrayToBrush", 3, "rgbarraytobrush $ID @pixels 2 1"},
    {"CreateGradientBrush", 3, "creategradientbrush $ID 8 8 2 255 65280"},
    {"CreateTexturedBrush", 3, "createtexturedbrush $ID @bs 8 8"},
    {"GrabDesktop", 3, "grabdesktop $ID {x=0,y=0,width=4,height=4}"},
    {"BGPicToBrush", 3, "bgpictobrush @bg $ID"},
    {"ConvertToBrush", 3, "converttobrush 1 @bg $ID"},
    {"GetBrushLink", 3, "getbrushlink $ID 1 @bg"},
    {"PathToBrush", 3, "pathtobrush $ID @paths"},
    {"CreateBGPic", 1, "createbgpic $ID 8 8 255", "kg"},
    {"LoadBGPic", 1, "loadbgpic $ID \"a.bmp\"", "kg"},
    {"CopyBGPic", 1, "copybgpic @bg $ID", "kg"},
    {"BrushToBGPic", 1, "brushtobgpic @bs $ID", "kg"},
    {"CreateGradientBGPic", 1, "creategradientbgpic $ID 2 255 65280 8 8", "kg"},
    {"CreateRainbowBGPic", 1, "createrainbowbgpic $ID 2 255 65280 8 8", "kg"},
    {"CreateTexturedBGPic", 1, "createtexturedbgpic $ID @bs 8 8", "kg"},
    {"CreateAnim", 4, "createanim $ID @bs 8 8 2 2", "ka"},
    {"CopyAnim", 4, "copyanim @an $ID", "ka"},
    {"LoadAnim", 4, "loadanim $ID \"a.bmp\"", "ka"},
    {"BeginAnimStream", 52, "beginanimstream $ID \"s.gif\" 8 8"},
    {"CreateSprite", 32, "createsprite $ID 3 @bs"},
    {"LoadSprite", 32, "loadsprite $ID \"a.bmp\""},
    {"CopySprite", 32, "copysprite @sp $ID"},
    {"CreateTextObject", 8, "createtextobject $ID \"Hi\"", "kt"},
    {"CopyTextObject", 8, "copytextobject @to $ID", "kt"},
    {"OpenFont", 43, "openfont $ID \"topaz\" 8"},
    {"CreateClipRegion", 35, "createclipregion $ID 14 0 0 4 4", "kr"},
    {"CreatePointer", 36, "createpointer $ID 3 @bs", "kp"},
    {"CreateDisplay", 21, "createdisplay $ID {width=8,height=8,hidden=1}"},
    {"CreateMenu", 57, "createmenu $ID @menutree"},
    {"MakeButton", 0, "makebutton $ID 0 0 0 4 4 @handlers"},
    {"SetInterval", 41, "setinterval $ID @gettype 100000"},
    {"SetTimeout", 42, "settimeout $ID @gettype 100000"},
    {"StartTimer", 53, "starttimer $ID"},
    {"AllocMem", 39, "allocmem $ID 16"},
    {"AllocMemFromPointer", 39, "allocmemfrompointer $ID @ptr 4"},
    {"AllocMemFromVirtualFile", 39, "allocmemfromvirtualfile $ID @vf"},
    {"OpenFile", 44, "openfile $ID \"f.txt\""},
    {"OpenDirectory", 45, "opendirectory $ID \".\""},
    {"CreateServer", 55, "createserver $ID 0 \"127.0.0.1\""},
    {"OpenConnection", 54, "openconnection $ID \"127.0.0.1\" @port"},
    {"CreateUDPObject", 56, "createudpobject $ID 0 \"127.0.0.1\""},
    {"OpenSerialPort", 60, "openserialport $ID @tty"},
    {"OpenVideo", 50, "openvideo $ID \"v.cdxl\"", "kv"},
    {"LoadSample", 2, "loadsample $ID \"a.wav\""},
    {"CreateSample", 2, "createsample $ID @samples 8000"},
    {"CopySample", 2, "copysample @sm $ID"},
    {"MixSample", 2, "mixsample $ID 4 8000 0 @sm {}"},
    {"OpenMusic", 33, "openmusic $ID \"a.wav\""},
    {"LoadModule", 33, "loadmodule $ID \"a.wav\""},
    {"CreateMusic", 33, "createmusic $ID 8000 0"},
    {"StartPath", 49, "startpath $ID"},
    {"CopyPath", 49, "copypath @p $ID"},
    {"CreateIcon", 59, "createicon $ID @iconentries"},
    {"LoadIcon", 59, "loadicon $ID \"i.png\""},
};

// The objects the rows name, and a kept record of each kind something keeps
// after the script let go of it: layers (brush, bgpic, anim, text object,
// clip region, video) and the display's pointer.
const char* const kPrelude =
    "exitonerror 0; enablelayers\n"
    "bs=createbrush nil 16 16 255; bg=createbgpic nil 8 8 255; an=createanim nil @bs 8 8 2 2\n"
    "sp=createsprite nil 3 @bs; to=createtextobject nil \"Hi\"; mb=allocmem nil 16; ptr=getmempointer @mb\n"
    "vf=definevirtualfilefromstring \"abc\" \"v.txt\"; srv=createserver nil 0 \"127.0.0.1\"\n"
    "port=getlocalport @srv 115; sm=loadsample nil \"a.wav\"; p=startpath nil; addboxtopath @p 0 0 4 4\n"
    "kb=createbrush nil 8 8 255; displaybrush @kb 0 0; freebrush @kb\n"
    "kg=createbgpic nil 8 8 255; displaybgpicpart @kg 0 0 8 8 0 0; freebgpic @kg\n"
    "ka=createanim nil @bs 8 8 2 2; displayanimframe @ka 0 0 1; freeanim @ka\n"
    "kt=createtextobject nil \"Hi\"; displaytextobject @kt 0 0; freetextobject @kt\n"
    "kr=createclipregion nil 14 0 0 8 8; setclipregion @kr; box 0 0 8 8 255; setclipregion -1; freeclipregion @kr\n"
    "kp=createpointer nil 3 @bs; setpointer @kp; freepointer @kp\n"
    "kv=openvideo nil \"v.cdxl\"; displayvideoframe @kv 0 0 0; closevideo @kv\n";

// Tables and functions the rows pass.
const char* const kPreludeTables =
    // pixels = {[0] = 255, [1] = 65280}; samples = {[0] = 1, ... [3] = 4}
    "    NEWTABLE R0 0 0\n    SETTABLE R0 K0 K255\n    SETTABLE R0 K1 K65280\n    SETGLOBAL R0 K\"pixels\"\n"
    "    NEWTABLE R0 0 0\n    SETTABLE R0 K0 K1\n    SETTABLE R0 K1 K2\n    SETTABLE R0 K2 K3\n"
    "    SETTABLE R0 K3 K4\n    SETGLOBAL R0 K\"samples\"\n"
    // paths = {[0] = {id = p}}; iconentries = {[0] = {image = bs}}
    "    NEWTABLE R0 0 0\n    NEWTABLE R1 0 0\n    GETGLOBAL R2 K\"p\"\n    SETTABLE R1 K\"id\" R2\n"
    "    SETTABLE R0 K0 R1\n    SETGLOBAL R0 K\"paths\"\n"
    "    NEWTABLE R0 0 0\n    NEWTABLE R1 0 0\n    GETGLOBAL R2 K\"bs\"\n    SETTABLE R1 K\"image\" R2\n"
    "    SETTABLE R0 K0 R1\n    SETGLOBAL R0 K\"iconentries\"\n"
    // menutree = {[0] = {[0] = "File", [1] = {[0] = {[0] = "New", id = "new"}}}}
    "    NEWTABLE R0 0 0\n    NEWTABLE R1 0 0\n    SETTABLE R1 K0 K\"File\"\n    NEWTABLE R2 0 0\n"
    "    NEWTABLE R3 0 0\n    SETTABLE R3 K0 K\"New\"\n    SETTABLE R3 K\"id\" K\"new\"\n    SETTABLE R2 K0 R3\n"
    "    SETTABLE R1 K1 R2\n    SETTABLE R0 K0 R1\n    SETGLOBAL R0 K\"menutree\"\n"
    // handlers = {onmousedown = gettype}; CreateMusic needs a FillMusicBuffer handler
    "    NEWTABLE R0 0 0\n    GETGLOBAL R1 K\"gettype\"\n    SETTABLE R0 K\"onmousedown\" R1\n"
    "    SETGLOBAL R0 K\"handlers\"\n"
    "    GETGLOBAL R0 K\"installeventhandler\"\n    NEWTABLE R1 0 0\n    GETGLOBAL R2 K\"gettype\"\n"
    "    SETTABLE R1 K\"fillmusicbuffer\" R2\n    CALL R0 2 1\n";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// The number of the script's objects of the type (GetObjects' second
// result) into the global.
std::string CountObjects(const std::string& type, const std::string& global) {
    return "    GETGLOBAL R0 K\"getobjects\"\n    LOADK R1 K" + type + "\n    CALL R0 2 3\n    SETGLOBAL R1 K\"" +
           global + "\"\n";
}

// Prints "name same" or "name distinct" for two globals.
std::string PrintSameness(const std::string& name, const std::string& x, const std::string& y, int label) {
    const std::string l = "s" + std::to_string(label);
    return "    GETGLOBAL R1 K\"" + x + "\"\n    GETGLOBAL R2 K\"" + y + "\"\n    LOADK R3 K\"distinct\"\n" +
           "    EQ 0 R1 R2\n    JMP @" + l + "\n    LOADK R3 K\"same\"\n" + l + ":\n" +
           "    GETGLOBAL R0 K\"consoleprint\"\n    LOADK R1 K\"" + name + "\"\n    MOVE R2 R3\n    CALL R0 3 1\n";
}

// Two makes onto the kept record's id and one onto a live record's; what
// the row prints, key by key.
void AddRow(AppletLines* script, const MakerRow& row, int index) {
    const std::string type = std::to_string(row.type);
    const std::string kept = std::string("@") + row.kept;
    script->Print(std::string("row ") + row.name);
    script->Run(Replace("l=" + std::string(row.make), "$ID", "nil"));
    if (row.type) script->Raw(CountObjects(type, "n"));
    script->Run(Replace("a=" + std::string(row.make), "$ID", kept) + "; ea=getlasterror");
    script->Run(Replace("b=" + std::string(row.make), "$ID", kept) + "; eb=getlasterror");
    script->Run(Replace("c=" + std::string(row.make), "$ID", "@l") + "; ec=getlasterror");
    script->Run("consoleprint \"errors\" @ea @eb @ec");
    script->Run("ta=gettype @a; tb=gettype @b; tc=gettype @c; consoleprint \"kinds\" @ta @tb @tc");
    script->Raw(PrintSameness("a-b", "a", "b", 4 * index) + PrintSameness("a-c", "a", "c", 4 * index + 1) +
                PrintSameness("a-kept", "a", row.kept, 4 * index + 2) +
                PrintSameness("c-live", "c", "l", 4 * index + 3));
    if (!row.type) return;
    script->Raw(CountObjects(type, "m"));
    script->Run("consoleprint \"count\" @n @m");
    script->Run("z=haveobject " + type + " 0; consoleprint \"numbered0\" @z");
    script->Run("oa=getobjecttype @a; ob=getobjecttype @b; oc=getobjecttype @c; ol=getobjecttype @l;"
                "ok=getobjecttype " + kept + "; consoleprint \"types\" @oa @ob @oc @ol @ok");
}

// The lines each row printed, by row name.
std::map<std::string, std::vector<std::string>> RowsPrinted(const std::string& out) {
    std::map<std::string, std::vector<std::string>> rows;
    std::istringstream lines(out);
    std::string line, row;
    while (std::getline(lines, line)) {
        if (line == "end") break;
        if (line.rfind("row ", 0) == 0) row = line.substr(4);
        else if (!row.empty()) rows[row].push_back(line);
    }
    return rows;
}

TEST(AutomaticIds, EveryMakerGivenOneMakesANewObjectAndLeavesTheNamedOneAsItWas) {
    TempDir dir;
    std::string bmp(4 * 4 * 3, '\x40');
    vctest::WriteFile(dir.file("a.bmp"), vctest::BmpFile(24, 4, 4, {}, bmp));
    vctest::WriteBytes(dir.file("a.wav"), vctest::PcmWave(1, 8000, 8, vctest::Bytes8(64, 0x80)));
    vctest::WriteFile(dir.file("f.txt"), "text\n");
    vctest::CdxlSpec clip;
    clip.width = clip.height = 16;
    for (int n = 0; n < 2; ++n) {
        vctest::CdxlFrame f;
        f.palette = {0x000, 0xF00};
        f.pixels.assign(16 * 16, 1);
        clip.frames.push_back(f);
    }
    vctest::WriteFile(dir.file("v.cdxl"), vctest::CdxlFile(clip));
    vctest::Pty tty;

    AppletLines script;
    script.Run(kPrelude);
    script.Raw("    LOADK R0 K\"" + tty.name + "\"\n    SETGLOBAL R0 K\"tty\"\n" + kPreludeTables);
    script.Run("ic=createicon nil @iconentries; saveicon @ic \"i.png\"");
    for (size_t i = 0; i < std::size(kMakers); ++i) AddRow(&script, kMakers[i], int(i));
    script.Print("end");
    vctest::WriteWindowlessApplet(dir.file("a.vca"), script.Script());
    PlayerResult r = vctest::RunPlayerBinary({"-QUIET", "-DEBUGDEVICE", "con", "a.vca"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "");
    const auto rows = RowsPrinted(r.out);
    for (const MakerRow& row : kMakers) {
        SCOPED_TRACE(row.name);
        auto found = rows.find(row.name);
        ASSERT_NE(found, rows.end()) << r.out;
        std::vector<std::string> expected = {"errors 0 0 0", "kinds 9 9 9", "a-b distinct", "a-c distinct",
                                             "a-kept distinct", "c-live distinct"};
        if (row.type) {
            expected.push_back("count");  // checked below
            expected.push_back("numbered0 0");
            const std::string t = std::to_string(row.type);
            expected.push_back("types " + t + " " + t + " " + t + " " + t + " -1");
        }
        const std::vector<std::string>& got = found->second;
        ASSERT_EQ(got.size(), expected.size()) << r.out;
        for (size_t i = 0; i < got.size(); ++i) {
            if (expected[i] != "count") {
                EXPECT_EQ(got[i], expected[i]);
                continue;
            }
            // Three new objects beside the live one.
            std::istringstream words(got[i]);
            std::string word;
            double before = 0, after = 0;
            words >> word >> before >> after;
            EXPECT_EQ(after, before + 3) << got[i];
        }
    }
}

// A bgpic the script freed while its display shows it stays for the display
// under an automatic id, which GetAttribute reads; no command that names a
// bgpic takes that id, while the display shows the bgpic and after.
TEST(AutomaticIds, ABGPicFreedWhileShownIsFoundByNoCommand) {
    const char* const uses[] = {
        "setlayerstyle 1 {type=13,id=@k}", "displaybgpicpart @k 0 0 8 8", "selectbgpic @k 0",
        "copybgpic @k nil",                "bgpictobrush @k nil",         "displaybgpic @k",
    };
    AppletLines script;
    script.Run("exitonerror 0; createbgpic 2 64 48 255; displaybgpic 2; freebgpic 2; k=getattribute 21 0 4");
    script.Run("enablelayers; createbrush 7 8 8 65280; displaybrush 7 0 0");
    std::string expected;
    for (const char* shown : {"shown", "let go"}) {
        for (const char* use : uses) {
            script.Run(std::string(use) + "; e=getlasterror; consoleprint @e");
            expected += "1041\n";
        }
        script.Print(shown);
        expected += std::string(shown) + "\n";
        script.Run("disablelayers; createbgpic 3 64 48; displaybgpic 3; enablelayers; displaybrush 7 0 0");
    }
    TempDir dir;
    vctest::WriteWindowlessApplet(dir.file("a.vca"), script.Script());
    PlayerResult r = vctest::RunPlayerBinary({"-QUIET", "-DEBUGDEVICE", "con", "a.vca"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected) << r.err;
    EXPECT_EQ(r.err, "");
}

}  // namespace
