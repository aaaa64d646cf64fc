// The one in-process display adapter of the tests: a vcPluginInfo filled
// here and installed directly as the current adapter (no plugin loading).
// Every entry records its calls and answers what the test sets; an entry
// can be left out or made to fail. Its bitmaps (AllocBitMap, with flag
// 0x20) live in host memory in the adapter's pixel format; its video
// bitmaps keep what they were made from.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/abi/vcplugin.h"
#include "surface/adapter_drawing.h"
#include "surface/display_adapter.h"

namespace vctest {

class FakeDisplayAdapter {
public:
    FakeDisplayAdapter();
    ~FakeDisplayAdapter();  // removes itself when installed
    FakeDisplayAdapter(const FakeDisplayAdapter&) = delete;
    FakeDisplayAdapter& operator=(const FakeDisplayAdapter&) = delete;

    void Install();
    void Remove();
    // The entry is missing from the record (null slot).
    void Omit(int entry) { info.displayEntries[entry] = nullptr; }

    // The words an installation stores: flag word (DISPLAYADAPTER_*),
    // drawing capabilities (ADAPTERDRAW_*), pixel format of its bitmaps.
    void SetFlags(uint32_t flags) { info.displayAdapterFlags = flags; }
    void SetDrawCaps(uint32_t caps) { info.adapterDrawCaps = caps; }
    void SetPixelFormat(vcPixelFormat format) { info.adapterPixelFormat = format; }

    int Calls(int entry) const { return calls[entry].load(); }

    vcPluginInfo info{};
    // What each entry answers (for entries that answer a code).
    int32_t results[DISPLAYENTRY_COUNT] = {};
    // Allocation and lock entries that answer null / 0.
    bool fail[DISPLAYENTRY_COUNT] = {};
    // The same for one call: n > 0 makes the n-th following call fail.
    int failAt[DISPLAYENTRY_COUNT] = {};
    std::atomic<int> calls[DISPLAYENTRY_COUNT] = {};
    // Arguments of the latest calls.
    uint32_t lastFlags = 0;
    int32_t lastFlip[3] = {};  // Flip's record {1, sync, 0}
    // OpenDisplay: windows handed out (handles 1, 2, ...), the latest
    // geometry, flag word and tags.
    int windowsOpened = 0;
    std::array<int32_t, 4> lastWindow{};
    uint32_t lastWindowFlags = 0;
    std::vector<std::pair<uint32_t, uintptr_t>> lastWindowTags;

    // BltBitMap calls: handles, the request as a record and as its bytes,
    // and the mode word.
    struct BltCall {
        void* src;
        void* dst;
        vcAdapterBltRequest request;
        uint8_t requestBytes[sizeof(vcAdapterBltRequest)];
        uint32_t mode;
    };
    std::vector<BltCall> blits;
    // WritePixel (x, y), RectFill (x, y, w, h) and Line (x1, y1, x2, y2).
    struct DrawCall {
        int entry;
        void* handle;
        int32_t coords[4];
        uint32_t color;
        uint32_t mode;
    };
    std::vector<DrawCall> draws;

    struct Bitmap {
        int32_t type;  // ADAPTERBITMAP_*; video bitmaps: colour
        bool video;
        int32_t width, height;
        int32_t bytesPerRow;
        uint8_t* pixels;  // own storage or the pixels of tag 2
        std::vector<uint8_t> storage;
        void* friendHandle;
        // Video bitmaps: AllocVideoBitMap's flags and tags, and a copy of an
        // ARGB source (source width x height words).
        uint32_t flags;
        std::vector<vcTagItem> tags;
        std::vector<uint32_t> argb;
        int locks;
    };
    // ReadVideoPixels answers a video bitmap's ARGB source as values of
    // this format (stored most significant byte first) with this alpha
    // flag; blocks not given back yet.
    vcPixelFormat readFormat = PIXFMT_ARGB32;
    uint32_t readHasAlpha = 0;
    int pixelBlocksOut = 0;

    // Window entries: the title SetDisplayTitle got last, the show flag of
    // ShowHideDisplay, and GetMonitorInfo's answers (kind 0 monitors
    // {x, y, width, height}, kind 1 modes {width, height, depth}; each list
    // handed out ends with a zero entry), with the lists not given back.
    std::string lastTitle;
    int32_t lastShow = -1;
    std::vector<std::array<int32_t, 4>> monitorInfo;
    std::vector<std::array<int32_t, 3>> modeInfo;
    int infoListsOut = 0;

    // Pointers: each CreatePointer's image (copied) and hot spot, the
    // pointers not freed yet, and SetPointer's last (kind, pointer).
    struct PointerCall {
        std::vector<uint32_t> argb;
        int32_t hotX, hotY, width, height;
    };
    std::vector<PointerCall> pointerCalls;
    int pointersOut = 0;
    intptr_t lastPointerKind = -1;
    intptr_t lastPointer = 0;

    // Bitmaps not freed yet.
    std::vector<std::unique_ptr<Bitmap>> bitmaps;
    Bitmap* Find(const void* handle);
};

}  // namespace vctest
