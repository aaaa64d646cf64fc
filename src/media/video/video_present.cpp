// Frame slots onto displays, size changes of running players, redraws of
// paused and ended videos, and the areas videos cover.
#include <sched.h>

#include <algorithm>
#include <cstring>

#include "core/host/native_backends.h"
#include "core/runtime/memory.h"
#include "display/present/video_frames.h"
#include "display/present/window_output.h"
#include "media/video/video_display.h"
#include "media/video/video_list.h"
#include "media/video/video_output.h"
#include "media/video/video_player.h"
#include "pixel/kernels/pixel_convert.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/color_convert.h"
#include "surface/display.h"
#include "surface/soft_bitmap.h"

namespace {

// The visible rows of the slot into pixels of `format`.
void CopyVisibleRows(const vcVideoFrameSlot* slot, const vcVideoClip& c, void* pixels, int32_t rowLength,
                     vcPixelFormat format) {
    // Row lengths count pixels, not bytes, and the clip's source offset picks the first visible
    // pixel. The 64-bit product keeps a large row offset from overflowing.
    const uint32_t* src = slot->pixels + int64_t(c.srcY) * slot->rowLength + c.srcX;
    if (format == PIXFMT_NATIVE32) {
        // A single copy works only when neither side has padding. With a width of 640 and both row
        // lengths 640, the rows lie back to back. If either side has 704 pixels per row, each row
        // is copied alone, since one block would shear the picture.
        if (rowLength == c.width && slot->rowLength == uint32_t(c.width)) {  // one block
            std::memcpy(pixels, src, size_t(c.width) * size_t(c.height) * 4);
            return;
        }
        for (int32_t y = 0; y < c.height; ++y)
            std::memcpy(static_cast<uint32_t*>(pixels) + int64_t(y) * rowLength, src + int64_t(y) * slot->rowLength,
                        size_t(c.width) * 4);
        return;
    }
    vcPixelCopyJob job{};
    job.srcPixels = src;
    job.dstPixels = pixels;
    job.width = c.width;
    job.height = c.height;
    job.srcRowLength = int32_t(slot->rowLength);
    job.dstRowLength = rowLength;
    job.dstFormat = format;
    // Slots hold 32-bit pixels, so a two-byte destination needs a real conversion. Other formats
    // stay at 32 bits and go through the copy job, which is told the destination format.
    if (GetPixelFormatBytes(format) == 2)
        ConvertPixels32To16(&job);
    else
        CopyPixels32(&job);
}

bool IsPlaying(const vcVideoPlayer* p) { return !p->paused.load() && !p->ended.load(); }

// The picture a paused or ended player keeps, at its own size.
struct vcKeptPicture {
    const uint32_t* pixels;
    uint32_t width, height, rowLength;
};

// A paused player prefers its snapshot, and a snapshot width of 0 counts as none taken yet.
// Otherwise the end frame is used, even for a paused player. The pixels still belong to the
// player: the result must not be freed, nor used after the player replaces the buffer.
vcKeptPicture KeptPicture(const vcVideoPlayer* p) {
    if (p->paused.load() && p->snapshot && p->snapshotWidth)
        return {p->snapshot, p->snapshotWidth, p->snapshotHeight, p->snapshotRowLength};
    if (p->endFrame) return {p->endFrame, p->endFrameWidth, p->endFrameHeight, p->endFrameRowLength};
    return {nullptr, 0, 0, 0};
}

}  // namespace

// Bitmaps from here must go back through FreeFrameBitMap, not FreeColorBitMap. Queued frames carry
// softBitmap = 1 so that RemoveDisplayVideoFrames picks the right one.
vcBitMap* AllocFrameBitMap(int32_t width, int32_t height) { return AllocSoftColorBitMap(width, height); }

void FreeFrameBitMap(vcBitMap* bitmap) { FreeSoftColorBitMap(bitmap); }

vcVideoClip ClipVideoRect(const vcVideoPlayer* p, int32_t displayWidth, int32_t displayHeight) {
    return ClipVideoArea(p->x, p->y, p->width, p->height, displayWidth, displayHeight);
}

// There are two ways out. A caller that is no worker, with a player outside a layer, draws to the
// window at once. A worker thread, or a player in a layer, leaves a bitmap in the display's list
// of pending frames. Both ways copy the pixels first, so the slot may be reused or freed as soon
// as this returns.
void PresentVideoFrame(vcDisplay* display, vcVideoFrameSlot* slot, vcVideoPlayer* p, int fromWorker) {
    if (p->hidden.load() || !slot->pixels || !display) return;
    if (!fromWorker && !p->layer) {
        int32_t dw = 0, dh = 0;
        GetDisplayVideoArea(display, &dw, &dh);
        const vcVideoClip c = ClipVideoRect(p, dw, dh);
        if (c.width < 1 || c.height < 1) return;
        vcBitMap* bitmap = AllocColorBitMap(c.width, c.height, 0, nullptr);
        if (!bitmap) return;
        // The bitmap is drawn only if the lock was obtained; otherwise its contents were never
        // filled in.
        const bool copied = WithBitMapLock(bitmap, 0, [&](const vcBitMapLock& lock) {
            CopyVisibleRows(slot, c, lock.pixels, lock.rowLength, lock.format);
        });
        if (copied)
            DrawBitMapToWindow(bitmap, 0, 0, display, c.dstX, c.dstY, c.width, c.height, 0, 0,
                               WINDOWOUT_PRESENT | WINDOWOUT_NOVIDEOMASK, nullptr, nullptr, nullptr);
        FreeColorBitMap(bitmap);
        return;
    }
    // The queued way does not clip: the whole picture is copied from offset 0,0 and its position
    // goes along in the request.
    const vcVideoClip c = {0, 0, p->x, p->y, int32_t(p->width), int32_t(p->height)};
    if (c.width < 1 || c.height < 1) return;
    vcBitMap* bitmap = AllocFrameBitMap(c.width, c.height);
    if (!bitmap) return;
    const auto* buffer = static_cast<const vcSoftBitMap*>(bitmap->handle);
    // CopyVisibleRows wants the row length in pixels, hence the division: 2560 bytes per row at 4
    // bytes per pixel gives 640.
    CopyVisibleRows(slot, c, buffer->pixels, buffer->bytesPerRow / buffer->bytesPerPixel, buffer->format);
    auto* request = static_cast<vcPendingVideoFrame*>(AllocHostMem(sizeof(vcPendingVideoFrame), 1));
    if (!request) {
        FreeFrameBitMap(bitmap);
        return;
    }
    // The request refers back to the player, and layerField points into it instead of copying the
    // value. Such entries therefore have to leave the display's list before the player's memory
    // goes.
    request->player = p;
    request->screenEntry = p->screenEntry;
    request->bitmap = bitmap;
    request->softBitmap = 1;
    request->x = c.dstX;
    request->y = c.dstY;
    request->width = c.width;
    request->height = c.height;
    request->layerField = &p->layer;
    // Only the newest picture of a player waits.
    if (display->displayLock) LockMutex(display->displayLock);
    // Passes lock 0 because displayLock is already held here. Removing and appending under one
    // hold means that nobody who takes the lock finds two pictures of this player, or none in
    // between.
    RemoveDisplayVideoFrames(p, display, 0);
    AppendPendingVideoFrame(display, request);
    if (display->displayLock) UnlockMutex(display->displayLock);
    sched_yield();
}

// With lock set, the list is changed under displayLock and the bitmaps are freed after it is
// released, which keeps the hold short. With lock 0 the caller must already hold displayLock if
// the display has one.
void RemoveDisplayVideoFrames(vcVideoPlayer* p, vcDisplay* display, int lock) {
    if (!display) return;
    if (lock && display->displayLock) LockMutex(display->displayLock);
    vcPendingVideoFrame* drop = nullptr;
    // Walking by the address of the link lets the first entry be unlinked like any other.
    vcPendingVideoFrame** link = &display->pendingFrames;
    while (*link) {
        vcPendingVideoFrame* f = *link;
        if (f->player == p) {
            *link = f->next;
            f->next = drop;
            drop = f;
        } else {
            // The link moves on only past an entry that stays. After a removal it already leads to
            // the next candidate.
            link = &f->next;
        }
    }
    if (lock && display->displayLock) UnlockMutex(display->displayLock);
    while (drop) {
        vcPendingVideoFrame* next = drop->next;
        if (drop->softBitmap)
            FreeFrameBitMap(drop->bitmap);
        else
            FreeColorBitMap(drop->bitmap);
        FreeHostMem(drop);
        drop = next;
    }
}

namespace {

// The refresh thread drops the queued frames; back when it has.
void FlushFramesAndWait(vcVideoPlayer* p) {
    // Without a refresh thread nobody would answer, and the wait below would not end.
    if (!p->refreshThread) return;
    AskFrameFlush(p);
    // The answer may come before this wait begins. AskFrameFlush cleared the flag before asking,
    // so a flag found set here belongs to this request.
    LockMutex(p->flushDoneMutex);
    WaitSignalFlag(p->flushDoneSignal, p->flushDoneMutex, 0);
    UnlockMutex(p->flushDoneMutex);
}

}  // namespace

vcErrorCode SetVideoPlayerGeometry(vcVideoHandle* h, vcDisplay* display, int32_t x, int32_t y, uint32_t width,
                                   uint32_t height, uint32_t smooth) {
    if (h->kind == VIDEOKIND_NATIVE) {
        SetNativeVideoGeometry(h->player, x, y, int32_t(width), int32_t(height));
        return 0;
    }
    // The decoder converts under frameMutex (size and smooth flag), the
    // refresh thread presents under drawMutex (place and size).
    auto* p = static_cast<vcVideoPlayer*>(h->player);
    LockMutex(p->frameMutex);
    p->smooth = smooth;
    // With the size unchanged the slots remain usable and only the place moves. Pending frames are
    // dropped because each carries the old x and y.
    if (width == p->width && height == p->height) {
        UnlockMutex(p->frameMutex);
        LockMutex(p->drawMutex);
        p->x = x;
        p->y = y;
        UnlockMutex(p->drawMutex);
        RemoveDisplayVideoFrames(p, display, 1);
        return 0;
    }
    // Queued frames go before their slots do, also those a paused player
    // still shows on time.
    const bool playing = p->display && IsPlaying(p);
    // frameMutex stays held, so the decoder cannot queue a new picture after the flush. drawMutex
    // must not be held yet: the refresh thread may need it to finish presenting before it gets to
    // the flush.
    if (p->display) FlushFramesAndWait(p);
    // An ended player without an end frame saves its last shown slot at the old size. Later size
    // changes then scale from this copy and not from an already scaled picture.
    if (p->display && p->ended.load() && !p->endFrame) {
        const vcVideoFrameSlot* slot = &p->slots[p->lastDisplayedSlot];
        const size_t pixels = size_t(slot->rowLength) * p->height;
        p->endFrame = slot->pixels ? static_cast<uint32_t*>(AllocHostMem(pixels * 4, 0)) : nullptr;
        if (p->endFrame) {
            std::memcpy(p->endFrame, slot->pixels, pixels * 4);
            p->endFrameWidth = p->width;
            p->endFrameHeight = p->height;
            p->endFrameRowLength = slot->rowLength;
        }
    }
    // A paused player without snapshot keeps the picture of its last slot.
    const bool hadSlots = p->slots[0].pixels != nullptr;
    // A playing video needs nothing kept, as its decoder soon fills the new slots.
    vcKeptPicture kept = playing || !hadSlots ? vcKeptPicture{} : KeptPicture(p);
    uint32_t* slotCopy = nullptr;
    if (!playing && hadSlots && !kept.pixels) {
        const vcVideoFrameSlot* slot = &p->slots[p->lastDisplayedSlot];
        // The pixels have to be copied out because FreeFrameSlots below releases the slot they
        // live in.
        slotCopy = static_cast<uint32_t*>(AllocHostMem(size_t(slot->rowLength) * p->height * 4, 0));
        if (slotCopy) {
            std::memcpy(slotCopy, slot->pixels, size_t(slot->rowLength) * p->height * 4);
            kept = {slotCopy, p->width, p->height, slot->rowLength};
        }
    }
    // The refresh thread reads place and size under drawMutex, so all four change in one hold. The
    // order is frameMutex first, then drawMutex.
    LockMutex(p->drawMutex);
    p->x = x;
    p->y = y;
    p->width = width;
    p->height = height;
    UnlockMutex(p->drawMutex);
    FreeFrameSlots(p, 2);
    // AllocFrameSlots is given no size, so the player's new width and height must be stored before
    // this call. A player that had no slots just keeps the new geometry.
    const vcErrorCode err = hadSlots ? AllocFrameSlots(p, 2) : 0;
    if (err) {
        // Released before the shutdown, since the decoder thread takes frameMutex in
        // QueueDecodedFrame and could not finish while it is held here.
        UnlockMutex(p->frameMutex);
        FreeHostMem(slotCopy);
        // No slots to convert into: the video stops.
        ShutdownVideoPlayer(p, display, 0);
        SetVideoStateByPlayer(h, VIDEOSTATE_STOPPED);
        return err;
    }
    if (!playing && hadSlots) {
        vcVideoFrameSlot* slot = &p->slots[p->lastDisplayedSlot];
        // The kept picture can match the new size. An end frame saved at 640x480 survives a change
        // to 320x240, and on the way back to 640x480 it is copied unscaled. It goes row by row
        // because the two row lengths may differ.
        if (kept.pixels && kept.width == width && kept.height == height) {
            for (uint32_t row = 0; row < height; ++row)
                std::memcpy(slot->pixels + size_t(row) * slot->rowLength, kept.pixels + size_t(row) * kept.rowLength,
                            size_t(width) * 4);
        } else if (kept.pixels && ScaleVideoPixels(p, kept.pixels, int32_t(kept.width), int32_t(kept.height),
                                                   int32_t(kept.rowLength), slot->pixels, int32_t(width),
                                                   int32_t(height), int32_t(width))) {
            // The scaler was told to write rows of exactly width pixels, so the slot must report
            // that row length to later readers.
            slot->rowLength = width;
        }
        FreeHostMem(slotCopy);
    }
    UnlockMutex(p->frameMutex);
    RemoveDisplayVideoFrames(p, display, 1);
    return 0;
}

// The mask is made only when the first matching video turns up. It begins wholly invisible, and
// each video's rectangle is then marked visible, so overlapping videos simply merge. Null means
// that no video matched or that the mask could not be allocated. The caller receives the mask to
// free.
vcBitMap* GetVideoAreaMask(const vcBitMap* bitmap, vcDisplay* display) {
    vcBitMap* mask = nullptr;
    for (vcVideo* v = FirstVideo(); v; v = NextVideo(v)) {
        auto* h = static_cast<vcVideoHandle*>(v->player);
        if (!h || h->kind == VIDEOKIND_NATIVE || v->display != display || v->inLayer) continue;
        if (v->state != VIDEOSTATE_PLAYING && v->state != VIDEOSTATE_PAUSED && v->state != VIDEOSTATE_ENDED) continue;
        const auto w = int32_t(QueryBitMapAttr(bitmap, BITMAPATTR_WIDTH));
        const auto hgt = int32_t(QueryBitMapAttr(bitmap, BITMAPATTR_HEIGHT));
        if (!mask) {
            mask = AllocMask(nullptr, w, hgt, 0, nullptr, 0);
            if (!mask) return nullptr;
            FillMaskRect(mask, 0, 0, w, hgt, MASKINVISIBLE);
        }
        // Clipped to the size of the bitmap, not of the display, because the mask has the bitmap's
        // dimensions.
        const vcVideoClip c = ClipVideoRect(static_cast<vcVideoPlayer*>(h->player), w, hgt);
        if (c.width > 0 && c.height > 0) FillMaskRect(mask, c.dstX, c.dstY, c.width, c.height, MASKVISIBLE);
    }
    return mask;
}
