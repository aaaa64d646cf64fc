// The text layout engine: one string with a text style becomes a finished
// image. The string is cut into words and styled runs (inline tags such as
// [b] or [color=$FF0000]), lines break at a wrap limit or at the words a
// wordwrap table names, tabs move to tab stops (Print only), then the runs
// are drawn (text_render.h) and the image is placed (text_place.h).
// Main thread only; nothing is kept between calls except what the record
// holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"
#include "scene/layer_list.h"
#include "text/text_extent.h"
#include "text/text_style.h"

struct vcBitMap;
struct vcDisplayTransform;
struct vcLayer;
struct vcLayerOptions;
struct vcState;

constexpr int TEXT_TABSTOPS = 32;

// Alignments (special x coordinates); other values lay out as #LEFT.
enum : int32_t {
    TEXTALIGN_LEFT = -90000,
    TEXTALIGN_CENTER = -100000,
    TEXTALIGN_RIGHT = -80000,
    TEXTALIGN_JUSTIFIED = -110001,
};

// Everything needed to lay one piece of text out (again). It begins with
// a layer placement: a text-output layer keeps its record as its
// placement. x, y: the TextOut position (may be a special coordinate);
// width, height: the unscaled image size, kept by the owner of a copy.
// The text and both tables are heap blocks (AllocHostMem); a copy owns
// its own.
struct vcTextRecord : vcLayerPlacement {
    vcTextStyle style;
    char* text;               // NUL-terminated, in the record's encoding
    int32_t alignment;        // TEXTALIGN_*
    int32_t cursorX, cursorY;  // Print: the display cursor
    int32_t leftMargin;        // Print: absolute x
    int32_t wrapLimit;         // TextOut: width in pixels, 0 none; Print: absolute right margin
    int32_t tabStops[TEXT_TABSTOPS];  // Print: absolute x, ascending
    int32_t tabStopCount;
    int32_t* wordWrapTable;    // word numbers after which lines break
    int32_t wordWrapCount;
    int32_t* tabDecisions;     // per tab: the stop it reached, -1 a line break
    int32_t tabDecisionCount;
    int32_t encoding;          // 0 ISO 8859-1, 1 UTF-8
};

// One measured piece of text of one style, in reading order.
struct vcTextRun {
    vcTextRun* next;
    const char* text;   // inside the layout buffer (tags removed)
    size_t length;
    int32_t x, y;       // pen position in the block; y is the top of its line
    int32_t wordStart;  // first run after a line start, a blank, a tab or a break
    vcTextExtent extent;
    vcTextStyle style;
};

// LayoutText flags.
enum : uint32_t {
    LAYOUT_REPLACE = 8,      // replace the layer at the given position
    LAYOUT_RELAYOUT = 16,    // for an existing layer or text object: keep the tables
    LAYOUT_NOUPDATE = 32,    // with RELAYOUT: only fill the result
    LAYOUT_SCALECURSOR = 64, // the cursor scales with the margins
    LAYOUT_MEASURE = 0x100,  // only the geometry: the result gets sizes and offsets, no pictures
    LAYOUT_KEEPTABLES = 0x200,  // the wordwrap and tab tables made stay in the record
};

// What a layout hands back to text objects: the image and where its
// top-left corner lies relative to the text position.
struct vcTextImage {
    vcBitMap* bitmap;
    vcBitMap* mask;
    vcBitMap* alpha;
    int32_t width, height;
    int32_t xOffset, yOffset;
};

// Lays the record out and hands the image on. objectType: OBJTYPE_TEXTOBJECT,
// OBJTYPE_TEXTOUT or OBJTYPE_PRINT. tagsOff: the text is literal (doubled
// brackets still collapse). layer/layerArg: with LAYOUT_REPLACE the
// position of the replaced layer in *layerArg; with LAYOUT_RELAYOUT the
// layer and the area UpdateLayer gets. transform and layerOptions may be
// null. result: OBJTYPE_TEXTOBJECT's image. 0 or an error; nothing is
// drawn and everything made is freed after an error.
vcErrorCode LayoutText(vcState* L, vcLayer* layer, int32_t* layerArg, vcTextRecord* record, int32_t objectType,
                       int tagsOff, vcDisplayTransform* transform, vcLayerOptions* layerOptions, uint32_t flags,
                       vcTextImage* result);

// Frees the record's text and tables (not the record).
void FreeTextRecordContents(vcTextRecord* record);
// A copy of the record (AllocHostMem) with its own text and tables and no
// pictures or clip region; null without memory.
vcTextRecord* CopyTextRecordBlock(const vcTextRecord* record);

void FreeTextRuns(vcTextRun* head);

// Sees every run list after alignment (tests of wrapping, tabs and
// alignment); the layout goes on as usual.
using vcTextRunSpyFn = void (*)(const vcTextRun* runs, void* userData);
struct vcTextLayoutState {
    vcTextRunSpyFn runSpy = nullptr;
    void* runSpyData = nullptr;
};
vcTextLayoutState* GetTextLayoutState();
