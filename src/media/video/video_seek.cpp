// Seeking a player: while it plays the packet reader carries the seek out;
// a paused, ended or stopped-in-a-layer player seeks here and shows the
// picture found there at once.
#include <cstring>

#include "core/host/native_backends.h"
#include "core/runtime/memory.h"
#include "media/video/video_clock.h"
#include "media/video/video_list.h"
#include "media/video/video_output.h"
#include "media/video/video_player.h"
#include "surface/display.h"

namespace {

// Reads packets until a picture decodes; its packet goes to *packet (freed
// by the caller after the conversion). False when the stream gives none.
bool DecodeNextPicture(vcVideoPlayer* p, void** packet) {
    // Sound packets, undecodable pictures and pictures that do not fit are freed and skipped, so
    // the picture found may lie some packets after the seek point. Only a nonzero result from the
    // packet reader ends the search.
    for (;;) {
        vcVideoPacketInfo info{};
        if (DecoderNextPacket(&p->decoder, &info) != 0) return false;
        if (!info.packet) continue;
        if (info.audio) {
            DecoderFreePacket(&p->decoder, info.packet);
            continue;
        }
        PrepareFramePlanes(p, p->rgbBuffer);
        vcVideoFrameInfo fi{};
        fi.planes = p->planes;
        fi.pitches = p->pitches;
        if (DecoderDecodeVideoFrame(&p->decoder, info.packet, &fi) == 0 && DecodedFrameFits(p)) {
            *packet = info.packet;
            return true;
        }
        DecoderFreePacket(&p->decoder, info.packet);
    }
}

// Paused players drop what they queued before the seek.
void RequestFrameFlush(vcVideoPlayer* p) {
    // The flag is set once the refresh thread has its signal and cleared when that thread leaves.
    // Without it there is no one to drop the frames.
    if (!p->refreshSignalReady.load()) return;
    AskFrameFlush(p);
    // A result of 0 means the 10 ms passed without an answer. A hundred rounds limit the wait to
    // about one second, after which the seek goes on anyway.
    for (int i = 0; i < 100 && TimedSignalWait(10, p->flushDoneSignal, p->flushDoneMutex, p->refreshThread) == 0; ++i) {
    }
}

void KeepEndFrame(vcVideoPlayer* p) {
    // The buffer leaves 64 spare pixels per row for the row length that CopyCurrentFrame chooses
    // and reports. A 640x480 source takes 480 * 704 = 337920 pixels, or 1351680 bytes.
    const size_t pixels = size_t(p->sourceHeight) * (p->sourceWidth + 64);
    FreeHostMem(p->endFrame);
    p->endFrame = static_cast<uint32_t*>(AllocHostMem(pixels * 4, 0));
    // Without memory endFrame stays null, which KeptPicture reads as having no end picture.
    if (!p->endFrame) return;
    CopyCurrentFrame(p, p->endFrame, &p->endFrameRowLength);
    p->endFrameWidth = p->sourceWidth;
    p->endFrameHeight = p->sourceHeight;
}

}  // namespace

void AskFrameFlush(vcVideoPlayer* p) {
    LockMutex(p->flushDoneMutex);
    // The done flag is cleared before the request goes out. In the other order a quick answer
    // could be wiped out, and the caller would wait for it in vain.
    p->flushDoneSignal->flag = 0;
    UnlockMutex(p->flushDoneMutex);
    LockMutex(p->refreshMutex);
    // The refresh thread frees and nulls its signal under refreshMutex, so the test and the use
    // belong in the same hold.
    if (p->refreshSignal) SetSignalFlag(p->refreshSignal);
    UnlockMutex(p->refreshMutex);
}

vcErrorCode SeekVideoPlayer(vcVideoHandle* h, uint32_t ms) {
    if (h->kind == VIDEOKIND_NATIVE) {
        SeekNativeVideo(h->player, ms);
        return 0;
    }
    auto* p = static_cast<vcVideoPlayer*>(h->player);
    const bool stopped = p->display == nullptr;
    // A stopped player outside a layer shows nothing, so the position is only noted for the next
    // start.
    if (stopped && !p->layer) {
        p->stopPosition = ms;
        p->pendingStart = ms;
        p->rewindNeeded = 0;
        return 0;
    }
    vcDisplay* display = p->display;
    if (stopped) {
        // A stopped player has no slots, so one is borrowed for this single picture. Only slot 0
        // exists then, which is why lastDisplayedSlot is reset.
        if (vcErrorCode err = AllocFrameSlots(p, 1)) return err;
        p->lastDisplayedSlot = 0;
        display = FindDisplayOfVideo(FindVideoByPlayer(h));
        if (!display) {
            FreeFrameSlots(p, 1);
            return ERR_INTERNAL;
        }
    }
    const bool running = !stopped && !p->ended.load() && !p->paused.load();
    // Waits until picture and sound of an earlier seek are back to idle and the refresh thread has
    // counted ten waits. The end of the file breaks the wait off, since no further picture may
    // come to finish that seek.
    if (running) {
        // The previous seek first shows its picture.
        while (!p->endOfFile.load() &&
               (p->seekState.load() != SEEKSTATE_IDLE || (!p->noSoundtrack && p->soundSeekState.load() != 0) ||
                p->refreshWaits.load() < 10))
            VideoSleepMs(10);
    }
    p->seekTarget.store(ConvertSeekPosition(p, ms));
    if (running) {
        p->seekState.store(SEEKSTATE_REQUESTED);
        p->soundSeekState.store(SEEKSTATE_REQUESTED);
        // Stored last and with release order: the reader tests this word first, and must then find
        // the new target.
        p->seekRequest.store(1, std::memory_order_release);
        RemoveDisplayVideoFrames(p, display, 1);
        return 0;
    }
    const bool paused = !stopped && p->paused.load();
    const bool ended = !stopped && !paused && p->ended.load();
    // The reader ignores seek requests while paused, so its work is done here. Both queues are
    // emptied, and a null packet tells each consumer to start its timing anew after resuming.
    if (paused) {
        RequestFrameFlush(p);
        FlushPacketQueue(p, &p->videoQueue);
        PushPacket(&p->videoQueue, nullptr, 0, 0.0);
        if (!p->noSoundtrack) {
            FlushPacketQueue(p, &p->soundQueue);
            PushPacket(&p->soundQueue, nullptr, 0, 0.0);
        }
    }
    // Held while decoding and converting, so that a geometry change cannot replace the slots
    // meanwhile.
    LockMutex(p->frameMutex);
    DecoderSeekVideo(&p->decoder, p->seekTarget.load(), p->seekByPosition);
    DecoderFlushVideo(&p->decoder);
    if (!p->noSoundtrack) DecoderFlushAudio(&p->decoder);
    void* packet = nullptr;
    if (DecodeNextPicture(p, &packet)) {
        vcVideoFrameSlot* slot = &p->slots[p->lastDisplayedSlot];
        if (paused) {
            // The snapshot must follow the seek, or a later size change would bring back the
            // picture from before it.
            CopyCurrentFrame(p, p->snapshot, &p->snapshotRowLength);
            p->snapshotWidth = p->sourceWidth;
            p->snapshotHeight = p->sourceHeight;
        }
        if (ended) KeepEndFrame(p);
        if (slot->pixels) {
            ConvertFrameIntoSlot(slot, p, 1);
            PresentVideoFrame(display, slot, p, 0);
        }
        DecoderFreePacket(&p->decoder, packet);
    }
    UnlockMutex(p->frameMutex);
    // The borrowed slot can go at once, because PresentVideoFrame has copied its pixels.
    if (stopped) FreeFrameSlots(p, 1);
    if (paused) {
        p->pausedPosition = ms;
        p->pausedPositionValid = 1;
    } else {
        if (!stopped) p->endPosition = ms;
        p->pendingStart = ms;
    }
    // In a layer the new picture itself waits in the display's list and must stay there. Outside a
    // layer it was drawn directly, and what still waits is older.
    if (!p->layer) RemoveDisplayVideoFrames(p, display, 1);
    p->rewindNeeded = 0;
    return 0;
}
