// The built-in CDXL decoder over arbitrary bytes written to a file: open,
// every packet decoded into buffers of exactly the announced size, a seek
// past the end and one more packet, close.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "media/codecs/cdxl_decoder.h"

namespace {

// Passes the fuzz bytes to the decoder through a temporary file, since openVideo takes a path. The
// stream info filled at open sizes each picture buffer, and DecodePackets runs twice on the same
// handle: for up to 64 packets from the start, then for up to 2 after the seek. Each packet it
// obtains goes back through freePacket before the next is requested.
void DecodePackets(const vcVideoDecoderOps* ops, void* v, const vcVideoStreamInfo& si, int limit) {
    for (int n = 0; n < limit; ++n) {
        vcVideoPacketInfo packet{};
        if (ops->nextPacket(v, &packet) != 0) return;
        if (packet.audio) {
            std::vector<uint8_t> sound(262144);
            vcVideoAudioInfo audio{sound.data(), uint32_t(sound.size()), 0, 0};
            ops->decodeAudioFrame(v, packet.packet, &audio);
            Check(audio.produced <= audio.capacity);
        } else {
            std::vector<uint32_t> rgb(size_t(si.width) * si.height);
            uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(rgb.data())};
            // Pitches start at zero, so the check after decoding passes only if the decoder itself
            // stored width * 4 there. Planes 1 to 3 stay null.
            int32_t pitches[4] = {};
            vcVideoFrameInfo frame{planes, pitches, 0, 0, 0, 0};
            ops->decodeVideoFrame(v, packet.packet, &frame);
            Check(pitches[0] == int32_t(si.width * 4));
        }
        ops->freePacket(v, packet.packet);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The process id keeps fuzz processes running side by side from overwriting each other's file.
    static const std::string path = "/tmp/fuzz_cdxl_" + std::to_string(getpid()) + ".cdxl";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    const vcVideoDecoderOps* ops = GetCdxlDecoder();
    vcVideoStreamInfo si;
    InitVideoStreamInfo(&si, nullptr);
    void* v = ops->openVideo(path.c_str(), &si);
    if (v) {
        Check(si.width > 0 && si.height > 0);
        DecodePackets(ops, v, si, 64);
        ops->seekVideo(v, 0xFFFFFFFFu, 0);
        DecodePackets(ops, v, si, 2);
        ops->closeVideo(v);
    }
    std::remove(path.c_str());
    return 0;
}
