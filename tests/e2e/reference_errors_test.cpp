// docs/reference.md lists, beside each command, the error codes it fails
// with. A running player is made to fail commands the cheap way (an unknown
// id, a missing file, a bad argument): the code it gives must be the case's,
// and one the command's row lists.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors/error_table.h"
#include "support/paths.h"
#include "support/player_run.h"

namespace {

// One row serves three times: it is turned into a call, its code is compared with what the player
// gave, and that code is looked up in the command's row of the reference.
struct ReferenceErrorCase {
    // The spelling matters: it is the key into the reference's rows, compared with case, while the
    // script gets it in lower case.
    const char* command;    // as the reference names it
    // Split at blanks, so neither a string nor a table may contain one. Each plain token is copied
    // behind a K as it stands, which is why strings carry their own quotes. An empty text makes a
    // call without arguments.
    const char* arguments;  // vcasm constants separated by blanks; {} or {key=value,...} a table, fn a function
    int code;
};

// 9999 and 9998 name no object and 7 is the id of new ones, so a failing
// command replaces nothing; "nofile..." names no file beside the applet,
// and "junk.txt" a file of text in no format a loader knows.
const ReferenceErrorCase kLayersOffCases[] = {
    // string
    {"Chr", "-1", 1055},
    {"ConvertStr", "\"a\" 99 98", 1303},
    {"RepeatStr", "\"a\" -1", 1055},
    {"PadNum", "1 -1", 1055},
    // math
    {"Rt", "8 0", 1089},
    {"Rt", "8 -1", 1055},
    {"Rnd", "-1", 1055},
    {"Div", "1 0", 1089},
    {"Mod", "1 0", 1089},
    {"BitSet", "1 32", 1055},
    {"EndianSwap", "1 8", 1055},
    // graphics
    {"SetPointer", "9999", 1320},
    {"FreePointer", "9999", 1320},
    {"CreatePointer", "7 32 9999", 1219},
    {"SetClipRegion", "9999", 1215},
    {"FreeClipRegion", "9999", 1215},
    {"AsyncDrawFrame", "9999", 1326},
    {"FinishAsyncDraw", "9999", 1326},
    {"CancelAsyncDraw", "9999", 1326},
    {"SaveSnapshot", "\"/dev/null/x.bmp\"", 1052},
    // draw
    {"Polygon", "0 0 {} 5", 1189},
    // moveobject
    {"MoveSprite", "9999 0 0 10 10", 1219},
    {"MoveTextObject", "9999 0 0 10 10", 1175},
    {"MoveAnim", "9999 0 0 10 10", 1176},
    {"MoveBrush", "9999 0 0 10 10", 1174},
    {"MoveLayer", "9999 0 0 10 10", 1078},
    // dos
    {"OpenFile", "7 \"nofile.txt\"", 1045},
    {"CloseFile", "9999", 1179},
    {"Eof", "9999", 1179},
    {"FilePos", "9999", 1179},
    {"Seek", "9999 0", 1179},
    {"FileLength", "9999", 1179},
    {"FlushFile", "9999", 1179},
    {"ReadChr", "9999", 1179},
    {"ReadByte", "9999", 1179},
    {"ReadBytes", "9999 0", 1179},
    {"ReadString", "9999 0", 1179},
    {"ReadLine", "9999", 1179},
    {"ReadShort", "9999", 1179},
    {"ReadInt", "9999", 1179},
    {"ReadFloat", "9999", 1179},
    {"WriteChr", "9999 65", 1179},
    {"WriteByte", "9999 1", 1179},
    {"WriteBytes", "9999 \"a\"", 1179},
    {"WriteString", "9999 \"a\"", 1179},
    {"WriteLine", "9999 \"a\"", 1179},
    {"WriteShort", "9999 1", 1179},
    {"WriteInt", "9999 1", 1179},
    {"WriteFloat", "9999 1", 1179},
    {"ReadTable", "9999", 1179},
    {"WriteTable", "9999 {}", 1179},
    {"ReadFunction", "9999", 1179},
    {"WriteFunction", "9999 fn", 1179},
    {"FileAttributes", "9999", 1179},
    {"FileLines", "\"nofile.txt\"", 1045},
    {"FileToString", "\"nofile.txt\"", 1045},
    {"StringToFile", "\"a\" \"/dev/null/x.txt\"", 1052},
    {"ApplyPatch", "9999 9998 9997", 1179},
    {"CompressFile", "\"nofile.txt\" \"out.z\"", 1045},
    {"DecompressFile", "\"nofile.txt\" \"out.txt\"", 1045},
    {"MD5", "\"nofile.txt\"", 1045},
    {"CRC32", "\"nofile.txt\"", 1045},
    {"OpenDirectory", "7 \"nodir\"", 1286},
    {"CloseDirectory", "9999", 1318},
    {"NextDirectoryEntry", "9999", 1318},
    {"RewindDirectory", "9999", 1318},
    {"CountDirectoryEntries", "9999", 1318},
    {"GetDirectoryEntry", "9999 \"a\"", 1318},
    {"DirectoryItems", "\"nodir\"", 1286},
    {"ReadDirectory", "\"nodir\" {} {}", 1286},
    {"MakeDirectory", "\"/dev/null/sub\"", 1084},
    {"ChangeDirectory", "\"nodir\"", 1286},
    {"GetFileAttributes", "\"nofile.txt\"", 1045},
    {"SetFileAttributes", "\"nofile.txt\" {}", 1286},
    {"Rename", "\"nofile.txt\" \"other.txt\"", 1145},
    {"CopyFile", "\"nofile.txt\" \".\"", 1045},
    {"MoveFile", "\"nofile.txt\" \"other.txt\"", 1045},
    {"OpenFile", "7 \"/dev/null/x.txt\" 1006", 1052},
    {"OpenFile", "7 \"nofile.txt\" 99", 1055},
    // event
    {"DeleteButton", "9999", 1188},
    {"DisableButton", "9999", 1188},
    {"EnableButton", "9999", 1188},
    {"ClearInterval", "9999", 1194},
    {"ClearTimeout", "9999", 1195},
    {"ChangeInterval", "9999 10", 1194},
    {"JoyDir", "9", 1405},
    {"JoyFire", "9", 1405},
    {"SendMessage", "\"no.such.port\" \"x\"", 1275},
    {"ShowKeyboard", "", 1288},
    {"HideKeyboard", "", 1288},
    // system
    {"StopTimer", "9999", 1181},
    {"PauseTimer", "9999", 1181},
    {"ResumeTimer", "9999", 1181},
    {"ResetTimer", "9999", 1181},
    {"GetTimer", "9999", 1181},
    {"WaitTimer", "9999 1", 1181},
    {"GetDate", "99", 1055},
    {"ParseDate", "\"nodate\"", 1285},
    {"LoadPlugin", "\"nofile.vcp\"", 1520},
    {"EnablePlugin", "\"noplugin\"", 1531},
    {"DisablePlugin", "\"noplugin\"", 1531},
    {"GetObjectData", "3 9999 \"k\"", 1041},
    {"ClearObjectData", "3 9999 \"k\"", 1041},
    {"SetObjectData", "3 9999 \"k\" 1", 1041},
    {"HaveObjectData", "3 9999 \"k\"", 1041},
    {"CopyObjectData", "3 9999 3 9998", 1041},
    {"GetConstant", "\"NOSUCHCONSTANT\"", 1055},
    {"LegacyControl", "\"nosuchcontrol\" 1", 1222},
    {"SetClipboard", "99 \"a\"", 1055},
    {"ImageRequest", "", 1288},
    {"PermissionRequest", "", 1288},
    {"ReadRegistryKey", "", 1288},
    {"WriteRegistryKey", "", 1288},
    {"CreateShortcut", "", 1288},
    {"GetIconProperties", "", 1288},
    {"SetIconProperties", "", 1288},
    {"SetWBIcon", "", 1288},
    {"OpenAmigaGuide", "", 1288},
    {"CloseAmigaGuide", "", 1288},
    {"SetTrayIcon", "", 1288},
    {"GetShortcutPath", "", 1288},
    {"ShowToast", "", 1288},
    {"ShowRinghioMessage", "", 1288},
    {"GetApplicationList", "", 1288},
    {"SendApplicationMessage", "", 1288},
    {"ChangeApplicationIcon", "", 1288},
    {"PerformSelector", "", 1288},
    {"Vibrate", "", 1288},
    {"CallJavaMethod", "", 1288},
    // layers
    {"Undo", "3", 1078},
    {"ShowLayer", "1", 1078},
    {"SwapLayers", "1 2", 1078},
    {"Collision", "22 1 2", 1078},
    {"DumpLayers", "", 1078},
    // text
    {"OpenFont", "7 \"nofont.ttf\" 12", 1064},
    {"OpenFont", "7 \"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\" 12", 1335},
    {"SetFont", "\"nofont.ttf\" 12", 1064},
    {"SetFont", "\"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\" 12", 1335},
    {"CloseFont", "9999", 1334},
    {"UseFont", "9999", 1334},
    {"DisplayTextObject", "9999 0 0", 1175},
    {"FreeTextObject", "9999", 1175},
    {"ScaleTextObject", "9999 10 10", 1175},
    {"CopyTextObject", "9999 7", 1175},
    {"RotateTextObject", "9999 10", 1175},
    // anim
    {"PlayAnim", "9999", 1176},
    {"PlayAnimDisk", "\"nofile.anim\"", 1045},
    {"PlayAnimDisk", "\"junk.txt\"", 1356},
    {"LoadAnim", "7 \"nofile.anim\"", 1045},
    {"LoadAnim", "7 \"junk.txt\"", 1356},
    {"LoadAnimFrame", "7 0 \"nofile.anim\"", 1045},
    {"LoadAnimFrame", "7 0 \"junk.txt\"", 1356},
    {"CreateAnim", "7 9999 10 10 1 1", 1174},
    {"CopyAnim", "9999 7", 1176},
    {"GetAnimFrame", "7 0 9999", 1176},
    {"DisplayAnimFrame", "9999 0 0 0", 1176},
    {"ModifyAnimFrames", "9999 1", 1176},
    {"SelectAnim", "9999 0", 1176},
    {"ScaleAnim", "9999 10 10", 1176},
    {"SetAnimFrameDelay", "9999 0 10", 1176},
    {"FreeAnim", "9999", 1176},
    {"WriteAnimFrame", "9999 1", 1341},
    {"FinishAnimStream", "9999", 1341},
    {"SaveAnim", "9999 \"out.anim\"", 1176},
    // display
    {"FreeDisplay", "9999", 1344},
    {"OpenDisplay", "9999", 1344},
    {"CloseDisplay", "9999", 1344},
    {"SelectDisplay", "9999", 1344},
    {"ActivateDisplay", "9999", 1344},
    {"FreeMenu", "9999", 1537},
    {"SelectMenuItem", "9999 1", 1344},
    {"DeselectMenuItem", "9999 1", 1344},
    {"IsMenuItemSelected", "9999 1", 1344},
    {"DisableMenuItem", "9999 1", 1344},
    {"EnableMenuItem", "9999 1", 1344},
    {"IsMenuItemDisabled", "9999 1", 1344},
    {"GetPubScreens", "", 1288},
    {"ShowScreen", "", 1288},
    {"HideScreen", "", 1288},
    {"SetScreenTitle", "", 1288},
    {"GetFrontScreen", "", 1288},
    {"SetSubtitle", "", 1288},
    // sound
    {"LoadSample", "7 \"nofile.wav\"", 1045},
    {"LoadSample", "7 \"junk.txt\"", 1357},
    {"SaveSample", "9999 \"out.wav\"", 1178},
    {"CopySample", "9999 7", 1178},
    {"InsertSample", "9999 9998 0", 1178},
    {"GetSampleData", "9999", 1178},
    {"FreeSample", "9999", 1178},
    {"PlaySample", "9999", 1178},
    {"StopSample", "9999", 1178},
    {"IsSamplePlaying", "9999", 1178},
    {"WaitSampleEnd", "9999", 1178},
    {"SetVolume", "9999 64", 1178},
    {"SetPitch", "9999 8000", 1178},
    {"SetPanning", "9999 0", 1178},
    {"OpenMusic", "7 \"nofile.mod\"", 1045},
    {"OpenMusic", "7 \"junk.txt\"", 1357},
    {"CloseMusic", "9999", 1231},
    {"PlayMusic", "9999", 1231},
    {"ResumeMusic", "9999", 1231},
    {"SeekMusic", "9999 0", 1231},
    {"SetMusicVolume", "9999 64", 1231},
    {"IsMusicPlaying", "9999", 1231},
    {"FillMusicBuffer", "9999 0 0 {}", 1484},
    {"FlushMusicBuffer", "9999", 1231},
    {"PlaySubsong", "0 9999", 1231},
    {"LoadModule", "7 \"nofile.mod\"", 1045},
    {"LoadModule", "7 \"junk.txt\"", 1357},
    {"FreeModule", "9999", 1231},
    {"PlayModule", "9999", 1231},
    {"ResumeModule", "9999", 1231},
    // brush
    {"LoadBrush", "7 \"nofile.png\"", 1045},
    {"LoadBrush", "7 \"junk.txt\"", 1358},
    {"DisplayBrush", "9999 0 0", 1174},
    {"DisplayBrushPart", "9999 0 0 0 0 1 1", 1174},
    {"ScaleBrush", "9999 10 10", 1174},
    {"FreeBrush", "9999", 1174},
    {"TintBrush", "9999 0 128", 1174},
    {"InvertBrush", "9999", 1174},
    {"FlipBrush", "9999 0", 1174},
    {"MixBrush", "9999 9998 128", 1174},
    {"BrushToGray", "9999", 1174},
    {"RotateBrush", "9999 10", 1174},
    {"SelectBrush", "9999", 1174},
    {"CopyBrush", "9999 7", 1174},
    {"SetBrushTransparency", "9999 0", 1174},
    {"SelectMask", "9999", 1174},
    {"SaveBrush", "9999 \"out.bmp\"", 1174},
    {"SelectAlphaChannel", "9999", 1174},
    {"DeleteAlphaChannel", "9999", 1174},
    {"CropBrush", "9999 0 0 1 1", 1174},
    {"InvertMask", "9999", 1174},
    {"InvertAlphaChannel", "9999", 1174},
    {"FloodFill", "9999 0 0 0 0", 1174},
    {"DeleteMask", "9999", 1174},
    {"TransformBrush", "9999 1 0 0 1", 1174},
    {"TrimBrush", "9999", 1174},
    {"RasterizeBrush", "9999", 1174},
    {"BlurBrush", "9999", 1174},
    {"EmbossBrush", "9999", 1174},
    {"EdgeBrush", "9999", 1174},
    {"SharpenBrush", "9999", 1174},
    {"SolarizeBrush", "9999 10", 1174},
    {"GammaBrush", "9999 1 1 1", 1174},
    {"ContrastBrush", "9999 1", 1174},
    {"ModulateBrush", "9999 100 100 100", 1174},
    {"SepiaToneBrush", "9999 10", 1174},
    {"CharcoalBrush", "9999 1", 1174},
    {"SwirlBrush", "9999 10", 1174},
    {"PixelateBrush", "9999 2", 1174},
    {"BrushToMonochrome", "9999", 1174},
    {"ChangeBrushTransparency", "9999 0", 1174},
    {"CreateShadowBrush", "7 9999 0", 1174},
    {"CreateBorderBrush", "7 9999 0", 1174},
    {"WaterRippleBrush", "9999", 1174},
    {"OilPaintBrush", "9999 1", 1174},
    {"BrushToRGBArray", "9999", 1174},
    {"PerspectiveDistortBrush", "9999 0 0 10 0 10 10 0 10", 1174},
    {"ArcDistortBrush", "9999 60", 1174},
    {"PolarDistortBrush", "9999", 1174},
    {"BarrelDistortBrush", "9999 0 0 0 1", 1174},
    {"CreateTexturedBrush", "7 9999 10 10", 1174},
    {"ReadBrushPixel", "9999 0 0", 1174},
    {"WriteBrushPixel", "9999 0 0 0", 1174},
    {"QuantizeBrush", "9999", 1174},
    {"ReduceAlphaChannel", "9999 10", 1174},
    {"IsBrushEmpty", "9999", 1174},
    {"GetBrushLink", "7 3 9999", 1174},
    {"ConvertToBrush", "1 9999 7", 1177},
    {"ReplaceColors", "9999 {0=1,1=2}", 1174},
    {"ConvertToBrush", "3 9999 7", 1174},
    {"ConvertToBrush", "4 9999 7", 1176},
    {"ConvertToBrush", "8 9999 7", 1175},
    {"ConvertToBrush", "22 9999 7", 1078},
    {"ConvertToBrush", "99 9999 7", 1055},
    {"GetBrushLink", "7 4 9999", 1176},
    {"GetBrushLink", "7 99 9999", 1055},
    // bgpic
    {"DisplayBGPic", "9999", 1177},
    {"DisplayBGPicPart", "9999 0 0 1 1", 1177},
    {"ScaleBGPic", "9999 10 10", 1177},
    {"CreateTexturedBGPic", "7 9999", 1174},
    {"BrushToBGPic", "9999 7", 1174},
    {"BGPicToBrush", "9999 7", 1177},
    {"FreeBGPic", "9999", 1177},
    {"LoadBGPic", "7 \"nofile.png\"", 1045},
    {"LoadBGPic", "7 \"junk.txt\"", 1358},
    {"CopyBGPic", "9999 7", 1177},
    {"SelectBGPic", "1", 1078},
    // transitionfx
    {"DisplayBrushFX", "9999 0 0", 1174},
    {"DisplayTextObjectFX", "9999 0 0", 1175},
    {"DisplayTransitionFX", "9999", 1177},
    {"DisplayBGPicPartFX", "9999 0 0 1 1", 1177},
    {"ShowLayerFX", "1", 1078},
    // sprite
    {"LoadSprite", "7 \"nofile.png\"", 1045},
    {"LoadSprite", "7 \"junk.txt\"", 1356},
    {"CopySprite", "9999 7", 1219},
    {"FreeSprite", "9999", 1219},
    {"DisplaySprite", "9999 0 0", 1219},
    {"RemoveSprite", "9999", 1219},
    {"FlipSprite", "9999 0", 1219},
    {"ScaleSprite", "9999 10 10", 1219},
    {"SetSpriteZPos", "9999 0", 1220},
    // memblock
    {"AllocMemFromVirtualFile", "7 \"nofile.txt\"", 1055},
    {"FreeMem", "9999", 1180},
    {"GetMemPointer", "9999", 1180},
    {"GetMemString", "9999", 1180},
    {"Peek", "9999 0", 1180},
    {"Poke", "9999 0 0", 1180},
    {"FillMem", "9999 0 1", 1180},
    {"CopyMem", "9999 9998 1", 1180},
    {"ReadMem", "9999 9998 1", 1179},
    {"WriteMem", "9999 9998 1", 1179},
    {"MemToTable", "9999 7", 1180},
    {"TableToMem", "{} 9999 7", 1180},
    {"DumpMem", "9999", 1180},
    // vectorgraphics
    {"MoveTo", "9999 0 0", 1393},
    {"RelMoveTo", "9999 0 0", 1393},
    {"LineTo", "9999 0 0", 1393},
    {"RelLineTo", "9999 0 0", 1393},
    {"CurveTo", "9999 0 0 1 1 2 2", 1393},
    {"RelCurveTo", "9999 0 0 1 1 2 2", 1393},
    {"StartSubPath", "9999", 1393},
    {"ClosePath", "9999", 1393},
    {"AddArcToPath", "9999 0 0 1 1 0 90", 1393},
    {"AddCircleToPath", "9999 0 0 1", 1393},
    {"AddEllipseToPath", "9999 0 0 1 1", 1393},
    {"AddBoxToPath", "9999 0 0 1 1", 1393},
    {"AddTextToPath", "9999 \"a\"", 1395},
    {"ClearPath", "9999", 1393},
    {"FreePath", "9999", 1393},
    {"CopyPath", "9999 7", 1393},
    {"AppendPath", "9999 9998", 1393},
    {"DrawPath", "9999 0 0", 1393},
    {"SetVectorEngine", "\"noengine\"", 1531},
    // icon
    {"LoadIcon", "7 \"nofile.ico\"", 1045},
    {"LoadIcon", "7 \"junk.txt\"", 1358},
    {"SaveIcon", "9999 \"out.ico\"", 1608},
    {"FreeIcon", "9999", 1608},
    {"AddIconImage", "9999 {}", 1608},
    {"RemoveIconImage", "9999 1", 1608},
    {"SetStandardIconImage", "9999 1", 1608},
    // serial
    {"OpenSerialPort", "7 \"/dev/nosuchdevice\"", 1621},
    {"CloseSerialPort", "9999", 1619},
    {"ReadSerialData", "9999 1", 1619},
    {"WriteSerialData", "9999 \"a\"", 1619},
    {"FlushSerialPort", "9999", 1619},
    {"ClearSerialQueue", "9999", 1619},
    {"PollSerialQueue", "9999", 1619},
    {"SetBaudRate", "9999 0", 1619},
    {"SetDataBits", "9999 0", 1619},
    {"SetParity", "9999 0", 1619},
    {"SetStopBits", "9999 0", 1619},
    {"SetFlowControl", "9999 0", 1619},
    {"SetDTR", "9999 0", 1619},
    {"SetRTS", "9999 0", 1619},
    {"GetBaudRate", "9999", 1619},
    {"GetDataBits", "9999", 1619},
    {"GetParity", "9999", 1619},
    {"GetStopBits", "9999", 1619},
    {"GetFlowControl", "9999", 1619},
    {"GetDTR", "9999", 1619},
    {"GetRTS", "9999", 1619},
    // network
    {"CloseConnection", "9999", 1409},
    {"CloseServer", "9999", 1412},
    {"SendData", "9999 \"a\"", 1409},
    {"ReceiveData", "9999 0 1", 1409},
    {"GetConnectionIP", "9999", 1409},
    {"GetConnectionPort", "9999", 1409},
    {"GetConnectionProtocol", "9999", 1409},
    {"GetLocalIP", "9999", 1409},
    {"GetLocalPort", "9999", 1409},
    {"GetLocalProtocol", "9999", 1409},
    {"CloseUDPObject", "9999", 1429},
    {"SendUDPData", "9999 \"a\"", 1429},
    {"ReceiveUDPData", "9999", 1429},
    {"DownloadFile", "\"nosuchscheme://x/y\"", 1416},
    {"DownloadFile", "\"https://127.0.0.1/x\"", 1416},
    {"UploadFile", "\"nosuchscheme://x/y\" {}", 1416},
    // video
    {"OpenVideo", "7 \"nofile.avi\"", 1045},
    {"OpenVideo", "7 \"junk.txt\"", 1450},
    {"CloseVideo", "9999", 1449},
    {"PlayVideo", "9999", 1449},
    {"StopVideo", "9999", 1449},
    {"PauseVideo", "9999", 1449},
    {"ResumeVideo", "9999", 1449},
    {"SeekVideo", "9999 0", 1449},
    {"SetVideoSize", "9999 10 10", 1449},
    {"SetVideoPosition", "9999 0 0", 1449},
    {"SetVideoVolume", "9999 64", 1449},
    {"GetVideoFrame", "7 0 9999", 1449},
    {"IsVideoPlaying", "9999", 1449},
    {"DumpVideo", "9999 \"out\"", 1449},
    {"DisplayVideoFrame", "9999 0 0 0", 1078},
    {"ForceVideoMode", "", 1288},
    // arexx
    {"SendRexxCommand", "", 1288},
    {"RunRexxScript", "", 1288},
    {"CreateRexxPort", "", 1288},
};

// After EnableLayers: layers by a position beyond the last, or by a name
// no layer has.
const ReferenceErrorCase kLayersOnCases[] = {
    // moveobject
    {"MoveLayer", "9999 0 0 10 10", 1081},
    // layers
    {"ShowLayer", "9999", 1081},
    {"ShowLayer", "\"nolayer\"", 1369},
    {"HideLayer", "9999", 1081},
    {"HideLayer", "\"nolayer\"", 1369},
    {"RemoveLayer", "9999", 1081},
    {"RemoveLayer", "\"nolayer\"", 1369},
    {"SetLayerTransparency", "9999 10", 1081},
    {"SetLayerLight", "9999 0 10", 1081},
    {"SetLayerTint", "9999 0 10", 1081},
    {"SwapLayers", "9999 9998", 1081},
    {"ClearMove", "9999", 1182},
    {"DoMove", "9999", 1182},
    {"NextFrame", "9999", 1081},
    {"SetLayerName", "9999 \"x\"", 1081},
    {"ScaleLayer", "9999 10 10", 1081},
    {"RotateLayer", "9999 10", 1081},
    {"SetLayerStyle", "9999 {}", 1081},
    {"SetLayerStyle", "\"nolayer\" {}", 1369},
    {"GetLayerStyle", "9999", 1081},
    {"GetLayerStyle", "\"nolayer\"", 1369},
    {"TransformLayer", "9999 1 0 0 1", 1081},
    {"SetLayerAnchor", "9999 0 0", 1081},
    {"SetLayerZPos", "9999 0", 1081},
    {"TranslateLayer", "9999 1 1", 1081},
    {"SelectLayer", "9999", 1081},
    {"ModifyLayerFrames", "9999 1", 1081},
    {"SetLayerShadow", "9999 1", 1081},
    {"SetLayerFilter", "9999 0", 1081},
    {"SetLayerBorder", "9999 1", 1081},
    {"LayerToFront", "9999", 1081},
    {"LayerToBack", "9999", 1081},
    {"PlayLayer", "9999", 1081},
    {"StopLayer", "9999", 1081},
    {"PauseLayer", "9999", 1081},
    {"ResumeLayer", "9999", 1081},
    {"SeekLayer", "9999 0", 1081},
    {"SetLayerVolume", "9999 10", 1081},
    {"Collision", "22 9999 9998", 1081},
    {"ScaleLayer", "\"nolayer\" 10 10", 1369},
    {"RotateLayer", "\"nolayer\" 10", 1369},
    {"SetLayerLight", "\"nolayer\" 0 10", 1369},
    {"SetLayerTint", "\"nolayer\" 0 10", 1369},
    {"TransformLayer", "\"nolayer\" 1 0 0 1", 1369},
    {"SetLayerAnchor", "\"nolayer\" 0 0", 1369},
    {"SetLayerFilter", "\"nolayer\" 0", 1369},
    {"SetLayerTransparency", "\"nolayer\" 10", 1369},
    {"InsertLayer", "1 3 9999 0 0", 1174},
    {"InsertLayer", "9999 3 1 0 0", 1174},
    // transitionfx
    {"ShowLayerFX", "9999", 1081},
    {"HideLayerFX", "9999", 1081},
    {"RemoveLayerFX", "9999", 1081},
    {"UndoFX", "3 9999", 1041},
    // video
    {"DisplayVideoFrame", "9999 0 0 0", 1449},
};

// The script looks commands up by lower-case global names: "GetAnimFrame" becomes "getanimframe".
// The cast is needed because std::tolower is undefined for negative values, which a plain char can
// hold.
std::string LowerCaseName(const char* text) {
    std::string out = text;
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Loads a table argument into register r; keys and values go through
// registers, since only the first constants fit a SETTABLE operand.
std::string TableArgument(const std::string& token, int r) {
    const std::string reg = "R" + std::to_string(r);
    std::string out = "    NEWTABLE " + reg + " 0 0\n";
    // The braces are cut off first. "{}" leaves an empty stream, so the loop never runs and the
    // table stays empty; "{0=1,1=2}" gives the fields "0=1" and "1=2".
    std::stringstream fields(token.substr(1, token.size() - 2));
    for (std::string field; std::getline(fields, field, ',');) {
        const size_t eq = field.find('=');
        std::string key = field.substr(0, eq);
        // A key that starts with a digit stays a number constant; one that does not is a name and
        // needs quotes to become a string constant. Values get no such help and must already be
        // written as constants.
        if (!std::isdigit(static_cast<unsigned char>(key[0]))) key = "\"" + key + "\"";
        // R20 and R21 are scratch registers and must stay above every argument register. The
        // longest case has nine arguments, R1 to R9. For "{0=1,1=2}" the first round loads K0 and
        // K1 and stores them, the second K1 and K2.
        out += "    LOADK R20 K" + key + "\n    LOADK R21 K" + field.substr(eq + 1) + "\n";
        out += "    SETTABLE " + reg + " R20 R21\n";
    }
    return out;
}

// One call in error-code mode: the code lands in R0 and is printed after
// the case's number. Each case stands on its own line, its number + 1.
std::string CaseCall(const ReferenceErrorCase& c, size_t number) {
    std::string out = ".line " + std::to_string(number + 1) + "\n";
    // The function sits in R0 and its arguments follow from R1 on without a gap, as the call
    // instruction expects them.
    out += "    GETGLOBAL R0 K\"" + LowerCaseName(c.command) + "\"\n";
    std::stringstream tokens(c.arguments);
    // Names the register of the next argument. After the loop it is the number of arguments plus
    // one, which is just the operand the call needs.
    int r = 1;
    for (std::string token; tokens >> token; ++r) {
        // The whole table has to arrive as one token, which holds only as long as it is written
        // without blanks.
        if (token[0] == '{') out += TableArgument(token, r);
        else if (token == "fn") out += "    GETGLOBAL R" + std::to_string(r) + " K\"consoleprint\"\n";
        else out += "    LOADK R" + std::to_string(r) + " K" + token + "\n";
    }
    // The first operand counts the function along with its arguments: Chr with "-1" leaves r at 2
    // and gives "CALLERR R0 2 2", one argument and one result. A command without arguments gives
    // "CALLERR R0 1 2".
    out += "    CALLERR R0 " + std::to_string(r) + " 2\n";
    // Prints the pair the test reads back, number first. R1 to R3 may be overwritten, since the
    // call is over, but R0 still holds the code and must not be touched before the MOVE. The
    // operands 3 and 1 stand for two arguments and no result.
    out += "    GETGLOBAL R1 K\"consoleprint\"\n    LOADK R2 K" + std::to_string(number) +
           "\n    MOVE R3 R0\n    CALL R1 3 1\n";
    return out;
}

// A raised error ends the run with "main.vcs:LINE: message"; the message
// is the code's text with its one %s or %d filled in.
bool MessageIsTheCodes(const std::string& message, int code) {
    // Compares texts, because the line a raised error prints carries the message and not the code.
    // Two codes with the same text could not be told apart here.
    size_t count = 0;
    const vcErrorTableRow* rows = ErrorTableRows(&count);
    for (size_t i = 0; i < count; ++i) {
        // The first row with the code decides the answer; rows after it are not looked at.
        if (rows[i].code != code) continue;
        const std::string text = rows[i].message;
        // A %s is looked for first and a %d only if there is none. Just that one place is treated
        // as filled in, so anything else in the text has to match literally.
        size_t hole = text.find("%s");
        if (hole == std::string::npos) hole = text.find("%d");
        if (hole == std::string::npos) return message == text;
        // Both placeholders are two characters long, hence the 2. The part before and the part
        // after must appear in the message; what stands between them is not checked and may be
        // empty.
        const std::string head = text.substr(0, hole), tail = text.substr(hole + 2);
        // The length test keeps head and tail from sharing characters: with "ab%sba" the message
        // "aba" starts with "ab" and ends with "ba", yet it is no filled-in form of the text. It
        // also keeps the subtraction below from wrapping around.
        return message.size() >= head.size() + tail.size() && message.compare(0, head.size(), head) == 0 &&
               message.compare(message.size() - tail.size(), tail.size(), tail) == 0;
    }
    // A code the table does not know matches no message.
    return false;
}

// The codes of the command's row in docs/reference.md ("" when it lists none).
std::map<std::string, std::string> ReferenceErrorColumns() {
    // Maps a command's name, spelled as in the reference, to the trimmed text of the last cell in
    // its row.
    std::map<std::string, std::string> columns;
    std::stringstream text(vctest::ReadFile(vctest::SourceDir() + "/docs/reference.md"));
    for (std::string line; std::getline(text, line);) {
        // Command rows open with a bar, a blank and a backquote. Other lines are passed over, and
        // so are rows whose quoted name starts with a #.
        if (line.rfind("| `", 0) != 0 || line.rfind("| `#", 0) == 0) continue;
        // The name starts at index 3, right after the bar, the blank and the backquote, and runs
        // to the next backquote.
        const size_t nameEnd = line.find('`', 3);
        // The search starts at the last character but one, so it misses the bar that closes the
        // row and finds the one that opens the last cell. This needs the closing bar to be the
        // very last character of the line.
        const size_t last = line.rfind('|', line.size() - 2);
        // Takes what lies between the two bars. In "| `Chr` | x | 1055 |", 20 characters long,
        // last is 12, so the 6 characters from index 13 are taken: "1055" with a blank on either
        // side.
        std::string errors = line.substr(last + 1, line.size() - last - 2);
        // In a cell of blanks nothing is found and npos is returned, so this erases the whole
        // text. The next line then finds npos too, npos + 1 wraps to 0, and the text stays empty.
        errors.erase(0, errors.find_first_not_of(' '));
        errors.erase(errors.find_last_not_of(' ') + 1);
        // If a name has several rows, the last one read wins.
        columns[line.substr(3, nameEnd - 3)] = errors;
    }
    return columns;
}

// An empty column yields no entry and so lists nothing.
bool ColumnLists(const std::string& column, int code) {
    std::stringstream codes(column);
    // std::stoi skips leading blanks, so "1045, 1055" may be written with or without them. It
    // throws on an entry that does not begin with a number, so the column has to be a plain list
    // of codes.
    for (std::string entry; std::getline(codes, entry, ',');)
        if (std::stoi(entry) == code) return true;
    return false;
}

// Works in two stages: the player is run until each case has had its turn, filling codes and
// raised, and only then is each case compared with its expected code and its row.
TEST(ReferenceErrors, EachCommandFailsWithACodeItsRowLists) {
    // The index in this list is the case's number throughout: in the printed pairs, in the
    // script's line numbers and in codes and raised. The pointers lead into the constant tables,
    // which outlive the test.
    std::vector<const ReferenceErrorCase*> cases;
    for (const ReferenceErrorCase& c : kLayersOffCases) cases.push_back(&c);
    // From this number on, the cases need layers enabled.
    const size_t firstLayerCase = cases.size();
    for (const ReferenceErrorCase& c : kLayersOnCases) cases.push_back(&c);

    // A raised error ends the run: the next run starts after that case.
    std::vector<int> codes(cases.size(), -1);
    // Holds the message of a case that ended its run and stays empty for one that answered a code.
    // In codes, -1 means that no answer or no matching message was seen.
    std::vector<std::string> raised(cases.size());
    vctest::TempDir dir;
    // The one file the cases expect to find. The "nofile" names are deliberately not created.
    vctest::WriteFile(dir.file("junk.txt"), "no picture, sound, anim or video: a line of text\n");
    // There is no step in the loop head: start moves only at the bottom, past the case that raised
    // an error, and a run that ends well leaves by the break. Each run holds all the cases still
    // to do, so there is one run more than there are raised errors, or none more if the last case
    // raises.
    for (size_t start = 0; start < cases.size();) {
        // The source name is what the player puts before the line number in an error, and it is
        // searched for below.
        std::string body = ".function main vararg source=\"main.vcs\"\n";
        for (size_t i = start; i < cases.size(); ++i) {
            // Layers are enabled once in each run that reaches these cases: at the first layer
            // case, or at the start of a run that begins after it, since a new player knows
            // nothing of the earlier run. If the fifth layer case raises an error, the next run
            // begins at the sixth and enables them again.
            if (i == firstLayerCase || (i == start && i > firstLayerCase))
                body += ".line " + std::to_string(i + 1) + "\n    GETGLOBAL R0 K\"enablelayers\"\n    CALL R0 1 1\n";
            // The number passed is the index in the whole list, not the place in this run, so
            // output and line numbers need no shifting after a restart.
            body += CaseCall(*cases[i], i);
        }
        body += "    RETURN R0 1\n.end\n";
        vctest::WriteScriptApplet(dir.file("errors.vca"), body);
        const vctest::PlayerResult r =
            vctest::RunPlayerBinary({"-QUIET", "-DEBUGDEVICE", "console", dir.file("errors.vca")}, dir.path());
        std::stringstream out(r.out);
        // Reads the pairs of case number and code until no number follows. This comes before the
        // status is looked at, because a run that ends in an error has still printed the codes of
        // the cases before it. at() throws on a number beyond the list.
        for (size_t number; out >> number;) out >> codes.at(number);
        // The script ran to its end, so no case is left over.
        if (r.status == 0) break;
        size_t line = 0;
        // A run that failed in another way, such as a crash, names no script line. The test stops
        // there with the player's output, as it could not tell where to go on.
        const size_t at = r.err.find("main.vcs:");
        ASSERT_NE(at, std::string::npos) << r.err;
        // The 9 is the length of "main.vcs:". std::stoul stops at the colon after the digits, so
        // "main.vcs:12: text" gives 12, which is case 11.
        line = std::stoul(r.err.substr(at + 9));
        // Guarantees progress: a line before this run's first case would set start back or leave
        // it where it was, and the loop would not end.
        ASSERT_GE(line, start + 1) << r.err;
        const size_t number = line - 1;
        // The first colon followed by a blank after the source name is the one behind the line
        // number, so colons within the message itself do no harm.
        raised[number] = r.err.substr(r.err.find(": ", at) + 2);
        // The message is compared to its very end, so a trailing newline would make each match
        // fail.
        raised[number].erase(raised[number].find_last_not_of('\n') + 1);
        // The message alone gives no code, so it is checked against the one expected. On a match
        // that code is noted as if the call had answered it; otherwise -1 makes the comparison
        // below fail and show the message.
        codes[number] = MessageIsTheCodes(raised[number], cases[number]->code) ? cases[number]->code : -1;
        // The case that raised is done and must not be run again, or it would end the next run as
        // well.
        start = number + 1;
    }

    // The reference is read once, after the runs, and the loop below then reports each wrong code
    // on its own instead of stopping at the first.
    const std::map<std::string, std::string> columns = ReferenceErrorColumns();
    for (size_t i = 0; i < cases.size(); ++i) {
        const ReferenceErrorCase& c = *cases[i];
        SCOPED_TRACE(std::string(c.command) + "(" + c.arguments + ")");
        // For a case that ended its run the failure shows the raised message; for one that
        // answered a wrong code that text is empty and the two numbers tell the story.
        EXPECT_EQ(codes[i], c.code) << raised[i];
        const auto column = columns.find(c.command);
        // Fatal because the iterator is dereferenced next. It ends the whole test, so the cases
        // after a command without a row are not compared.
        ASSERT_NE(column, columns.end()) << "no row in docs/reference.md";
        // Looks up the expected code, not the one the player gave. Together with the comparison
        // above, this ties player, case and reference to the same number.
        EXPECT_TRUE(ColumnLists(column->second, c.code)) << "its row lists \"" << column->second << "\"";
    }
}

}  // namespace
