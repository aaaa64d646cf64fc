/*
 * Builds a display adapter in host memory by putting plain functions into the entry slots of a
 * plugin record. The engine calls those functions through the record; they reach the installed
 * object through one shared pointer, count the call, keep its arguments there and answer with the
 * code the test has set. Handles for bitmaps are addresses of objects the adapter owns, looked up
 * again on later calls. Install must come before an entry is called, and the adapter must outlive
 * the handles it gave out.
 */
#include "support/fake_display_adapter.h"

#include <algorithm>
#include <cstring>

#include "surface/color_convert.h"
#include "surface/display.h"

namespace vctest {

namespace {

// The entries are plain functions with no argument naming their adapter, so they find it here.
// Install sets it; an entry called while it is null would dereference null.
FakeDisplayAdapter* currentDisplay = nullptr;

// Counts the call and returns the preset code, which is 0 unless the test changed it.
int32_t Record(int entry) {
    currentDisplay->calls[entry]++;
    return currentDisplay->results[entry];
}

// Counts the call whether or not it fails. The countdown in failAt runs first: with 2, the next
// call lowers it to 1 and falls through to the lasting fail flag, the one after reaches 0 and
// fails, and from then on the countdown is off.
bool Fails(int entry) {
    Record(entry);
    if (currentDisplay->failAt[entry] > 0 && --currentDisplay->failAt[entry] == 0) return true;
    return currentDisplay->fail[entry];
}

int32_t HandleEvents(vcState*, uint32_t flags, void*) {
    currentDisplay->lastFlags = flags;
    return Record(DISPLAYENTRY_HANDLEEVENTS);
}

// Shares lastFlags with HandleEvents, so that field holds the flags of whichever of the two was
// called last.
int32_t WaitEvents(vcState*, uint32_t flags, vcTagItem*) {
    currentDisplay->lastFlags = flags;
    return Record(DISPLAYENTRY_WAITEVENTS);
}

int32_t ForceEventLoopIteration(void*) { return Record(DISPLAYENTRY_FORCEEVENTLOOPITERATION); }

// Runs the script the way an adapter's own loop would.
int32_t AdapterMainLoop(vcState* L, vcMainChunkFn runMainChunk, vcState* user, void*, void*) {
    Record(DISPLAYENTRY_ADAPTERMAINLOOP);
    // Returns the chunk's own result, so a code preset in results for this entry has no effect.
    return runMainChunk(user ? user : L);
}

// The list ends at a zero tag and may be null. The first match wins; without one the caller's
// default comes back.
uintptr_t TagValue(const vcTagItem* tags, uint32_t tag, uintptr_t otherwise) {
    for (; tags && tags->tag; ++tags)
        if (tags->tag == tag) return tags->value;
    return otherwise;
}

using Bitmap = FakeDisplayAdapter::Bitmap;

// The address is taken before the move, since b is empty afterwards. It stays valid as a handle
// while the vector grows, because the vector moves only the owning pointers and not the bitmaps.
void* Keep(std::unique_ptr<Bitmap> b) {
    void* handle = b.get();
    currentDisplay->bitmaps.push_back(std::move(b));
    return handle;
}

// Fails stands first in the condition so that a call with a bad size is still counted. For a width
// of 10, an alpha row is 15 bytes, a colour row at 4 bytes a pixel is 52, and a row of another
// type is (10 + 7) / 8 + 3 = 5.
void* AllocBitMap(int32_t type, int32_t width, int32_t height, int32_t clear, vcTagItem* tags) {
    if (Fails(DISPLAYENTRY_ALLOCBITMAP) || width <= 0 || height <= 0) return nullptr;
    // make_unique value-initialises the bitmap, so the lock count, the video mark and the pointers
    // start at zero without being set here.
    auto b = std::make_unique<Bitmap>();
    b->type = type;
    b->width = width;
    b->height = height;
    b->friendHandle = reinterpret_cast<void*>(TagValue(tags, ADAPTERBMTAG_FRIEND, 0));
    // Rows with an odd padding, unlike software rows, so that a caller that
    // guesses the row length shows.
    if (type == ADAPTERBITMAP_COLOR)
        b->bytesPerRow = (width + 3) * GetPixelFormatBytes(currentDisplay->info.adapterPixelFormat);
    else if (type == ADAPTERBITMAP_ALPHA)
        b->bytesPerRow = width + 5;
    else
        b->bytesPerRow = (width + 7) / 8 + 3;
    // Pixels passed in are used in place, not copied: they must outlive the bitmap, and the clear
    // argument does not touch them. Without a row length tag the padded length computed above
    // applies.
    if (auto* given = reinterpret_cast<uint8_t*>(TagValue(tags, ADAPTERBMTAG_PIXELS, 0))) {
        b->pixels = given;
        b->bytesPerRow = static_cast<int32_t>(TagValue(tags, ADAPTERBMTAG_BYTESPERROW, b->bytesPerRow));
    } else {
        // Bytes of an uncleared bitmap are 0xA5, so a caller that counts on zeros sees wrong
        // pixels. The cast to size_t makes the product a size_t before it can overflow an int.
        b->storage.assign(size_t(b->bytesPerRow) * height, clear ? 0 : 0xA5);
        b->pixels = b->storage.data();
    }
    return Keep(std::move(b));
}

// Compares addresses only and never looks through the handle, so an unknown or null one removes
// nothing. Destroying the bitmap releases its own storage but not pixels that were passed in.
void Forget(void* handle) {
    auto& all = currentDisplay->bitmaps;
    all.erase(std::remove_if(all.begin(), all.end(), [&](auto& b) { return b.get() == handle; }), all.end());
}

void FreeBitMap(void* handle) {
    Record(DISPLAYENTRY_FREEBITMAP);
    Forget(handle);
}

// Refuses unknown handles and video bitmaps with 0, leaving info untouched. The lock value is the
// handle itself, which is how UnLockBitMap finds the bitmap again; nested locks add up in its
// counter.
intptr_t LockBitMap(void* handle, int32_t, intptr_t* info, void*) {
    Bitmap* b = currentDisplay->Find(handle);
    if (Fails(DISPLAYENTRY_LOCKBITMAP) || !b || b->video) return 0;
    info[ADAPTERLOCK_PIXELS] = reinterpret_cast<intptr_t>(b->pixels);
    const int32_t bytes =
        b->type == ADAPTERBITMAP_COLOR ? GetPixelFormatBytes(currentDisplay->info.adapterPixelFormat) : 1;
    // The row length is given in pixels for colour bitmaps: 52 bytes at 4 bytes a pixel become 13,
    // for a width of 10. The other types divide by 1 and so report bytes.
    info[ADAPTERLOCK_ROWLENGTH] = b->bytesPerRow / bytes;
    info[ADAPTERLOCK_WIDTH] = b->width;
    info[ADAPTERLOCK_HEIGHT] = b->height;
    ++b->locks;
    return reinterpret_cast<intptr_t>(handle);
}

void UnLockBitMap(intptr_t lock) {
    Record(DISPLAYENTRY_UNLOCKBITMAP);
    if (Bitmap* b = currentDisplay->Find(reinterpret_cast<void*>(lock))) --b->locks;
}

// Answers from the bitmap itself and ignores the preset result. An unknown handle or attribute
// gives 0, as does the row length of a video bitmap, which is never set.
intptr_t GetBitMapAttr(void* handle, int32_t attr, void*) {
    Record(DISPLAYENTRY_GETBITMAPATTR);
    const Bitmap* b = currentDisplay->Find(handle);
    if (!b) return 0;
    switch (attr) {
    case ADAPTERBMATTR_WIDTH: return b->width;
    case ADAPTERBMATTR_HEIGHT: return b->height;
    case ADAPTERBMATTR_BYTESPERROW: return b->bytesPerRow;
    default: return 0;
    }
}

void* AllocVideoBitMap(int32_t width, int32_t height, uint32_t flags, vcTagItem* tags) {
    if (Fails(DISPLAYENTRY_ALLOCVIDEOBITMAP)) return nullptr;
    auto b = std::make_unique<Bitmap>();
    b->video = true;
    b->width = width;
    b->height = height;
    b->flags = flags;
    // Tags are kept as they came; a pointer in one is stored only as a number, and what it points
    // to is not copied by this step.
    for (const vcTagItem* t = tags; t && t->tag; ++t) b->tags.push_back(*t);
    const auto* source = reinterpret_cast<const uint32_t*>(TagValue(tags, VIDEOBMTAG_SOURCE, 0));
    // With VIDEOBM_VIDEOSOURCE set the source is not read as pixels, and argb stays empty.
    if (source && !(flags & VIDEOBM_VIDEOSOURCE)) {
        // The source may differ in size from the bitmap. Its own width and height tags decide how
        // many words are copied, and the bitmap's size stands in for a missing one.
        const size_t w = TagValue(tags, VIDEOBMTAG_WIDTH, uintptr_t(width));
        const size_t h = TagValue(tags, VIDEOBMTAG_HEIGHT, uintptr_t(height));
        b->argb.assign(source, source + w * h);
    }
    return Keep(std::move(b));
}

void FreeVideoBitMap(void* handle) {
    Record(DISPLAYENTRY_FREEVIDEOBITMAP);
    Forget(handle);
}

void* ReadVideoPixels(void* handle, vcTagItem* tags) {
    Bitmap* b = currentDisplay->Find(handle);
    if (Fails(DISPLAYENTRY_READVIDEOPIXELS) || !b || !b->video) return nullptr;
    const vcPixelFormat format = currentDisplay->readFormat;
    const int32_t bytes = std::max(GetPixelFormatBytes(format), 1);
    // The trailing parentheses zero the block, so pixels beyond the end of argb read as 0. The
    // source is copied word after word without scaling, up to the shorter of the two lengths.
    auto* pixels = new uint8_t[size_t(b->width) * b->height * bytes]();
    for (size_t i = 0; i < b->argb.size() && i < size_t(b->width) * b->height; ++i) {
        const uint32_t value = ColorToPixel(b->argb[i], format, 1);
        // Writes the most significant byte first whatever the host's byte order: a two-byte value
        // 0x1234 is stored as 0x12, 0x34.
        for (int32_t k = 0; k < bytes; ++k) pixels[i * bytes + k] = uint8_t(value >> (8 * (bytes - 1 - k)));
    }
    // These tags carry addresses of 32-bit words to fill in, not values.
    for (const vcTagItem* t = tags; t && t->tag; ++t) {
        if (t->tag == READVIDEOTAG_HASALPHA) *reinterpret_cast<uint32_t*>(t->value) = currentDisplay->readHasAlpha;
        if (t->tag == READVIDEOTAG_FORMAT) *reinterpret_cast<uint32_t*>(t->value) = format;
    }
    ++currentDisplay->pixelBlocksOut;
    return pixels;
}

// Must get a block from ReadVideoPixels, which allocates it as a uint8_t array. The balance in
// pixelBlocksOut returns to 0 once each block is back.
void FreeVideoPixels(void* pixels) {
    Record(DISPLAYENTRY_FREEVIDEOPIXELS);
    delete[] static_cast<uint8_t*>(pixels);
    --currentDisplay->pixelBlocksOut;
}

int32_t DoVideoBitMapMethod(void*, int32_t, intptr_t) { return Record(DISPLAYENTRY_DOVIDEOBITMAPMETHOD); }

int32_t BltBitMap(void* src, void* dst, vcAdapterBltRequest* request, uint32_t mode, void*) {
    FakeDisplayAdapter::BltCall call{src, dst, *request, {}, mode};
    // Keeps the raw bytes beside the typed copy, so a test can check the record's layout as well
    // as its fields.
    std::memcpy(call.requestBytes, request, sizeof *request);
    currentDisplay->blits.push_back(call);
    return Record(DISPLAYENTRY_BLTBITMAP);
}

// Takes at most four coordinates, the size of coords. Missing ones stay zero: WritePixel at (3, 7)
// is kept as {3, 7, 0, 0}.
int32_t Draw(int entry, void* handle, std::initializer_list<int32_t> coords, uint32_t color, uint32_t mode) {
    FakeDisplayAdapter::DrawCall call{entry, handle, {}, color, mode};
    std::copy(coords.begin(), coords.end(), call.coords);
    currentDisplay->draws.push_back(call);
    return Record(entry);
}

int32_t WritePixel(void* h, int32_t x, int32_t y, uint32_t color, uint32_t mode, void*) {
    return Draw(DISPLAYENTRY_WRITEPIXEL, h, {x, y}, color, mode);
}

int32_t RectFill(void* h, int32_t x, int32_t y, int32_t w, int32_t height, uint32_t color, uint32_t mode, void*) {
    return Draw(DISPLAYENTRY_RECTFILL, h, {x, y, w, height}, color, mode);
}

int32_t Line(void* h, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color, uint32_t mode, void*) {
    return Draw(DISPLAYENTRY_LINE, h, {x1, y1, x2, y2}, color, mode);
}

int32_t SetDisplayTitle(void*, const char* title) {
    currentDisplay->lastTitle = title ? title : "";
    return Record(DISPLAYENTRY_SETDISPLAYTITLE);
}

int32_t ShowHideDisplay(void*, int32_t show, int32_t) {
    currentDisplay->lastShow = show;
    return Record(DISPLAYENTRY_SHOWHIDEDISPLAY);
}

// A window is a number the fake hands out; flag words and tags are kept.
void* OpenDisplay(const char* title, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags,
                  vcTagItem* tags) {
    // A refused open is counted but leaves the title, geometry, flags and tags of the previous
    // window in place.
    if (Fails(DISPLAYENTRY_OPENDISPLAY)) return nullptr;
    currentDisplay->lastTitle = title ? title : "";
    currentDisplay->lastWindow = {x, y, width, height};
    currentDisplay->lastWindowFlags = flags;
    currentDisplay->lastWindowTags.clear();
    for (; tags && tags->tag; ++tags) currentDisplay->lastWindowTags.push_back({tags->tag, tags->value});
    // The count is raised before use, so the first handle is 1 and a success is never null.
    return reinterpret_cast<void*>(uintptr_t(++currentDisplay->windowsOpened));
}

int32_t CloseDisplay(void*) { return Record(DISPLAYENTRY_CLOSEDISPLAY); }

int32_t ActivateDisplay(void*, int32_t) { return Record(DISPLAYENTRY_ACTIVATEDISPLAY); }

int32_t SizeMoveDisplay(void*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return Record(DISPLAYENTRY_SIZEMOVEDISPLAY);
}

int32_t GetMonitorInfo(int32_t kind, int32_t, void** list, void*) {
    if (Fails(DISPLAYENTRY_GETMONITORINFO)) return currentDisplay->results[DISPLAYENTRY_GETMONITORINFO];
    // Sized for both lists at four words an entry plus one spare entry, and zeroed, so either kind
    // ends in zeros. One monitor and two modes give 16 words; kind 1 fills 2 * 3 = 6 of them.
    auto* words = new int32_t[(currentDisplay->monitorInfo.size() + currentDisplay->modeInfo.size() + 1) * 4]();
    int32_t* w = words;
    if (kind == 0)
        for (const auto& m : currentDisplay->monitorInfo) w = std::copy(m.begin(), m.end(), w);
    else
        for (const auto& m : currentDisplay->modeInfo) w = std::copy(m.begin(), m.end(), w);
    *list = words;
    currentDisplay->infoListsOut++;
    return 0;
}

void FreeMonitorInfo(int32_t, void* list) {
    Record(DISPLAYENTRY_FREEMONITORINFO);
    delete[] static_cast<int32_t*>(list);
    currentDisplay->infoListsOut--;
}

void* CreatePointer(const uint32_t* argb, int32_t hotX, int32_t hotY, int32_t* w, int32_t* h, void*) {
    if (Fails(DISPLAYENTRY_CREATEPOINTER)) return nullptr;
    // Copies the image, so the caller's pixels need not outlive the call. The width and height are
    // only read through their pointers, and the product is taken in 64 bits.
    currentDisplay->pointerCalls.push_back({std::vector<uint32_t>(argb, argb + int64_t(*w) * *h), hotX, hotY, *w, *h});
    currentDisplay->pointersOut++;
    // Each pointer is its own allocation holding its ordinal, 1 for the first, so live handles
    // differ and a test can read which call made one. FreePointer deletes it as the same type.
    return new int32_t(int32_t(currentDisplay->pointerCalls.size()));
}

void FreePointer(void* pointer) {
    Record(DISPLAYENTRY_FREEPOINTER);
    delete static_cast<int32_t*>(pointer);
    currentDisplay->pointersOut--;
}

void SetPointer(void*, intptr_t kind, intptr_t pointer) {
    Record(DISPLAYENTRY_SETPOINTER);
    currentDisplay->lastPointerKind = kind;
    currentDisplay->lastPointer = pointer;
}

void ShowHidePointer(void*, int32_t) { Record(DISPLAYENTRY_SHOWHIDEPOINTER); }
void MovePointer(void*, int32_t, int32_t) { Record(DISPLAYENTRY_MOVEPOINTER); }

int32_t BeginDoubleBuffer(void*, void*) { return Record(DISPLAYENTRY_BEGINDOUBLEBUFFER); }
int32_t EndDoubleBuffer(void*, void*) { return Record(DISPLAYENTRY_ENDDOUBLEBUFFER); }
int32_t Flip(void*, const int32_t* record) {
    std::memcpy(currentDisplay->lastFlip, record, sizeof currentDisplay->lastFlip);
    return Record(DISPLAYENTRY_FLIP);
}

// The cast drops the function's type, so nothing checks a signature against its slot. A changed
// parameter list must be matched by hand with the type the engine calls through.
template <typename Fn>
void* Entry(Fn fn) {
    return reinterpret_cast<void*>(fn);
}

}  // namespace

// Only fills the record; the engine sees it after Install. Slots not assigned here stay null,
// because info is value-initialised.
FakeDisplayAdapter::FakeDisplayAdapter() {
    info.capabilities = PLUGINCAPS_DISPLAYADAPTER;
    info.name = "fake display adapter";
    info.adapterPixelFormat = PIXFMT_NATIVE32;
    void** e = info.displayEntries;
    e[DISPLAYENTRY_HANDLEEVENTS] = Entry(HandleEvents);
    e[DISPLAYENTRY_WAITEVENTS] = Entry(WaitEvents);
    e[DISPLAYENTRY_FORCEEVENTLOOPITERATION] = Entry(ForceEventLoopIteration);
    e[DISPLAYENTRY_ADAPTERMAINLOOP] = Entry(AdapterMainLoop);
    e[DISPLAYENTRY_ALLOCBITMAP] = Entry(AllocBitMap);
    e[DISPLAYENTRY_FREEBITMAP] = Entry(FreeBitMap);
    e[DISPLAYENTRY_LOCKBITMAP] = Entry(LockBitMap);
    e[DISPLAYENTRY_UNLOCKBITMAP] = Entry(UnLockBitMap);
    e[DISPLAYENTRY_GETBITMAPATTR] = Entry(GetBitMapAttr);
    e[DISPLAYENTRY_ALLOCVIDEOBITMAP] = Entry(AllocVideoBitMap);
    e[DISPLAYENTRY_FREEVIDEOBITMAP] = Entry(FreeVideoBitMap);
    e[DISPLAYENTRY_DOVIDEOBITMAPMETHOD] = Entry(DoVideoBitMapMethod);
    e[DISPLAYENTRY_READVIDEOPIXELS] = Entry(ReadVideoPixels);
    e[DISPLAYENTRY_FREEVIDEOPIXELS] = Entry(FreeVideoPixels);
    e[DISPLAYENTRY_BLTBITMAP] = Entry(BltBitMap);
    e[DISPLAYENTRY_WRITEPIXEL] = Entry(WritePixel);
    e[DISPLAYENTRY_RECTFILL] = Entry(RectFill);
    e[DISPLAYENTRY_LINE] = Entry(Line);
    e[DISPLAYENTRY_SETDISPLAYTITLE] = Entry(SetDisplayTitle);
    e[DISPLAYENTRY_OPENDISPLAY] = Entry(OpenDisplay);
    e[DISPLAYENTRY_CLOSEDISPLAY] = Entry(CloseDisplay);
    e[DISPLAYENTRY_SHOWHIDEDISPLAY] = Entry(ShowHideDisplay);
    e[DISPLAYENTRY_ACTIVATEDISPLAY] = Entry(ActivateDisplay);
    e[DISPLAYENTRY_SIZEMOVEDISPLAY] = Entry(SizeMoveDisplay);
    e[DISPLAYENTRY_GETMONITORINFO] = Entry(GetMonitorInfo);
    e[DISPLAYENTRY_CREATEPOINTER] = Entry(CreatePointer);
    e[DISPLAYENTRY_FREEPOINTER] = Entry(FreePointer);
    e[DISPLAYENTRY_SETPOINTER] = Entry(SetPointer);
    e[DISPLAYENTRY_SHOWHIDEPOINTER] = Entry(ShowHidePointer);
    e[DISPLAYENTRY_MOVEPOINTER] = Entry(MovePointer);
    e[DISPLAYENTRY_FREEMONITORINFO] = Entry(FreeMonitorInfo);
    e[DISPLAYENTRY_BEGINDOUBLEBUFFER] = Entry(BeginDoubleBuffer);
    e[DISPLAYENTRY_ENDDOUBLEBUFFER] = Entry(EndDoubleBuffer);
    e[DISPLAYENTRY_FLIP] = Entry(Flip);
}

FakeDisplayAdapter::~FakeDisplayAdapter() {
    if (currentDisplay == this) Remove();
}

// The shared pointer is set before the record is published, so an entry reached through the record
// finds its adapter.
void FakeDisplayAdapter::Install() {
    currentDisplay = this;
    GetDisplayListState()->displayAdapter = &info;
}

// Clears the engine's adapter only if it is still this one, so an adapter put there later by other
// code stays.
void FakeDisplayAdapter::Remove() {
    if (GetDisplayListState()->displayAdapter == &info) GetDisplayListState()->displayAdapter = nullptr;
    currentDisplay = nullptr;
}

FakeDisplayAdapter::Bitmap* FakeDisplayAdapter::Find(const void* handle) {
    for (auto& b : bitmaps)
        if (b.get() == handle) return b.get();
    return nullptr;
}

}  // namespace vctest
