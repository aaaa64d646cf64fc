// Applet declarations: the objects that exist before the script runs. The
// body reader reads them from section 2 into the applet's preload list; the
// preload step turns each into a script command call.
#pragma once

#include <cstdint>

#include "core/abi/vcplugin.h"
#include "core/applet/gradient.h"
#include "core/errors/error_codes.h"

struct vcApplet;
struct vcAppletInput;
struct vcState;

enum : uint32_t {
    DECL_BGPIC = 0,
    DECL_BRUSH = 1,
    DECL_ANIM = 2,
    DECL_MUSIC = 3,
    DECL_SAMPLE = 4,
    DECL_BUTTON = 5,
    DECL_KEYDOWN = 6,
    DECL_SPRITE = 7,
    DECL_FILE = 8,
    DECL_FONT = 9,
    DECL_DISPLAY = 10,
    DECL_VIDEO = 11,
    DECL_PLUGIN = 12,
    DECL_MENU = 13,
    DECL_NAMED = 14,
    DECL_ICONFILE = 15,
    DECL_ICON = 16,
    DECL_APPICON = 17,
    DECL_DIRECTORY = 18,
};

// Nesting limit of menu and directory declarations, so a crafted applet
// cannot exhaust the stack.
constexpr int DECL_MAX_DEPTH = 64;

struct vcPreloadEntry {
    vcPreloadEntry* next;
    uint32_t type;
    int32_t id;
    uint32_t linked;  // dataSize != 0
    char* name;       // name block, always terminated; null when nameLength is 0
    uint32_t nameOffset;  // from the applet start
    uint32_t nameLength;
    uint32_t dataOffset;  // from the applet start
    uint32_t dataSize;    // 0: not linked
    int32_t argA;
    uint32_t argB;
    int32_t line;
    void* sub;  // type-dependent sub-record
    char containerPath[1024];
    char baseDirectory[1024];
    char loader[256];
    char adapter[256];
    uint32_t quietLoad;
};

// Brush, anim and sprite declarations.
struct vcImageDecl {
    int32_t width, height, x, y;
    int32_t frames, framesPerRow;
    int32_t globalAlpha;  // -1: none
    int32_t cache, cacheAlpha, cachedLoad;
    int32_t fromDisk, hardware, skipLoopFrames, deinterlace;
    int32_t scaleWidth, scaleHeight, smoothScale, display;
};

struct vcBGPicDecl {
    uint32_t fillStyle;  // 0 none, 1 colour, 2 gradient, 3 texture
    uint32_t fillColor;
    vcGradient gradient;
    int32_t textureBrush, textureX, textureY;
    int32_t scaleWidth, scaleHeight, smoothScale;
};

// Button declarations: the four values handed to CreateButton after the id.
struct vcButtonDecl {
    int16_t values[4];
};

// Nodes, names and texts come from malloc and are released with free.
struct vcMenuDeclNode {
    vcMenuDeclNode* next;
    char* name;    // null: unnamed item
    char* id;      // null: none
    char* hotkey;  // null: none
    uint32_t flags;
    vcMenuDeclNode* children;
};

// vcPluginOption (the plugin kit's record): one calloc block per option
// holding the node and both texts.

struct vcIconSource {
    vcIconSource* next;
    uint32_t kind;  // 3 brush, 44 file
    int32_t selectedBrush;
    int32_t normalBrush;
    vcPreloadEntry selectedImage;  // file fields only
    vcPreloadEntry normalImage;
    uint32_t flags;  // bit 0 selected image present, bit 1 standard icon
};

struct vcDirTreeNode {
    vcDirTreeNode* next;
    vcDirTreeNode* children;
    char* name;  // points into the node
    uint32_t isDirectory;
    uint32_t offset;  // file nodes: from the applet start
    uint32_t size;
    char nameText[1];  // the name bytes and a zero follow the node
};

// Reads one declaration of section 2 at the input and appends it to the
// preload list. ERR_UNEXPECTEDEOF when the data ends inside it, ERR_READ for
// a short name block or display title, ERR_MEM; the entry is freed then.
vcErrorCode ReadPreloadEntry(vcAppletInput* in, vcApplet* applet);
// Copies the container path and reads the entry's name block (at applet
// start + nameOffset), keeping the input's position. 0, ERR_MEM or ERR_READ.
vcErrorCode LoadPreloadName(vcAppletInput* in, vcPreloadEntry* entry, const char* containerPath);
// Appends a copy of the entry to the preload list (its sub-record moves
// with it). 0 or ERR_MEM (the sub-record is then freed).
vcErrorCode AddPreloadEntry(vcApplet* applet, const vcPreloadEntry* entry);

// Frees what hangs on an entry (name and sub-record), not the entry.
void FreePreloadEntryData(vcPreloadEntry* entry);
// Frees every entry of a list and its data.
void FreePreloadList(vcPreloadEntry* list);
void FreeMenuTree(vcMenuDeclNode* list);
void FreeIconSourceList(vcIconSource* list);
void FreeDirTree(vcDirTreeNode* list);
void FreePluginOptions(vcPluginOption* list);

// Pushes a list table (from 0) of item tables: [0] name, "flags", "id",
// "hotkey", [1] the submenu's table.
void ConvertMenuDecl(vcState* L, const vcMenuDeclNode* list);
