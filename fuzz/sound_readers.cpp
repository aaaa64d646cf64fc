// The built-in sound readers (IFF 8SVX, IFF 16SV, RIFF WAVE) over arbitrary
// bytes: each reader opens them as a file of exactly their size, reads every
// frame in pieces into buffers of exactly the asked size, seeks and closes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/streams/file_stream.h"
#include "core/streams/memory_file.h"
#include "fuzz_check.h"
#include "media/audio/sound_stream.h"

namespace {

void ReadAll(vcSoundStream* s) {
    Check(s->bytesPerFrame >= 1 && s->bytesPerFrame <= 4);
    Check(uint64_t(s->frames) * s->bytesPerFrame == s->byteLength);
    for (uint32_t piece : {1u, 777u}) {
        SeekSoundStream(s, 0);
        s->position = 0;
        for (int guard = 0; guard < 64; ++guard) {
            std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(piece) * s->bytesPerFrame]);
            uint32_t end = 0;
            uint32_t got = ReadSoundStream(s, buffer.get(), piece, &end);
            Check(got <= piece);
            if (got < piece) Check(end == 1);
            if (end) break;
        }
    }
    SeekSoundStream(s, s->frames);  // past the end: nothing moves
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(bytes.get(), data, size);
    for (uint32_t kind : {SOUNDKIND_8SVX, SOUNDKIND_16SV, SOUNDKIND_WAVE}) {
        vcMemoryFileSpec spec;
        MakeMemoryFileName(&spec, bytes.get(), size);
        vcFileStream* f = OpenFileStreamNative(reinterpret_cast<const char*>(&spec), FILESTREAM_READ, nullptr);
        if (!f) return 0;
        auto* s = new vcSoundStream{};
        s->handle = f;
        s->kind = kind;
        if (GetSoundReader(kind)->open(s)) {
            ReadAll(s);
            GetSoundReader(kind)->close(s);
        }
        Check(s->handle == nullptr);
        delete s;
    }
    return 0;
}
