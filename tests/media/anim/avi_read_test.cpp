// AVI files as anims: ffmpeg's own files (raw DIB bottom-up, Motion-JPEG
// with PCM sound), and files put together here from python3-pil's JPEGs
// (frames without Huffman tables, "AVI1" identifiers, absolute, relative
// and damaged idx1 indexes, padded raw rows, headers this reader refuses).
#include "media/anim/avi_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "display/graphics/attributes.h"
#include "media/anim/anim_fixture.h"
#include "support/allocation_budget.h"
#include "support/pil_images.h"

namespace animtest {
namespace {

// Writes an AVI of n frames of w x h built from a pattern (frame k at
// (x, y): red (x * 37 + k * 50), green (y * 53 + k * 20), blue (x + y) *
// 11, all mod 256). Options as key=value words: codec=mjpg|raw, nodht=1
// (Huffman tables taken out), avi1=1, index=rel|abs|none|bad5, sound=1 (a
// PCM stream), extrasound=N (more sound stream headers before it), pad=N
// (bytes after each raw row), and header damage:
// avihlen, frames, streams, strhlen, strffirst=1, audiotag, vidsw,
// handler, nomovi=1, size=WxH (the size the headers declare). The JPEGs
// with their tables go to <path>.<k>.jpg.
void WriteAvi(const std::string& path, int w, int h, int n, const std::string& options = "") {
    vctest::RunPil(R"(
import struct, io
path, w, h, n = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
o = dict(kv.split('=', 1) for kv in sys.argv[5].split())
codec = o.get('codec', 'mjpg')
def chunk(tag, data):
    return tag + struct.pack('<I', len(data)) + data + (b'\0' if len(data) & 1 else b'')
def lst(kind, data):
    return chunk(b'LIST', kind + data)
def nodht(j):
    out, at = j[:2], 2
    while at < len(j):
        m = j[at + 1]
        if m == 0xDA:
            return out + j[at:]
        size = struct.unpack('>H', j[at + 2:at + 4])[0]
        if m != 0xC4:
            out += j[at:at + 2 + size]
        at += 2 + size
    return out
frames = []
for k in range(n):
    im = Image.new('RGB', (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            px[x, y] = ((x * 37 + k * 50) % 256, (y * 53 + k * 20) % 256, ((x + y) * 11) % 256)
    if codec == 'mjpg':
        b = io.BytesIO()
        im.save(b, 'JPEG', quality=95)
        j = b.getvalue()
        open('%s.%d.jpg' % (path, k), 'wb').write(j)
        if o.get('nodht'):
            j = nodht(j)
        if o.get('avi1'):
            j = j[:6] + b'AVI1' + j[10:]
        frames.append(j)
    else:
        pad = b'\0' * int(o.get('pad', '0'))
        frames.append(b''.join(bytes(v for x in range(w) for v in reversed(px[x, y])) + pad
                               for y in reversed(range(h))))
sound = o.get('sound') == '1'
w, h = (int(v) for v in o.get('size', '%dx%d' % (w, h)).split('x'))
streams = int(o.get('streams', str((2 if sound else 1) + int(o.get('extrasound', '0')))))
avih = struct.pack('<14I', 200000, 0, 0, 0x10, int(o.get('frames', n)), 0, streams, 0, w, h, 0, 0, 0, 0)
avih = avih[:int(o.get('avihlen', '56'))]
handler = o.get('handler', 'MJPG' if codec == 'mjpg' else '\0\0\0\0').encode()
strh = struct.pack('<4s4sIHHIIIIIIIIhhhh', b'vids', handler, 0, 0, 0, 0, 1, 5, 0, n, 0, 0, 0, 0, 0, w, h)
strh = (strh + b'\0' * 8)[:int(o.get('strhlen', '56'))]
vw = int(o.get('vidsw', w))
strf = struct.pack('<IiiHH4sIiiII', 40, vw, h, 1, 24, b'MJPG' if codec == 'mjpg' else b'\0\0\0\0', w * h * 3, 0, 0, 0, 0)
vstrl = chunk(b'strf', strf) + chunk(b'strh', strh) if o.get('strffirst') else chunk(b'strh', strh) + chunk(b'strf', strf)
strls = lst(b'strl', vstrl)
for extra in range(int(o.get('extrasound', '0'))):
    ash = struct.pack('<4s4sIHHIIIIIIIIhhhh', b'auds', b'\0\0\0\0', 0, 0, 0, 0, 1, 8000, 0, 0, 0, 0, 2, 0, 0, 0, 0)
    strls += lst(b'strl', chunk(b'strh', ash) + chunk(b'strf', struct.pack('<HHIIHH', 1, 1, 8000, 16000, 2, 16)))
if sound:
    ash = struct.pack('<4s4sIHHIIIIIIIIhhhh', b'auds', b'\0\0\0\0', 0, 0, 0, 0, 1, 8000, 0, 800 * n, 0, 0, 2, 0, 0, 0, 0)
    asf = struct.pack('<HHIIHH', int(o.get('audiotag', '1')), 1, 8000, 16000, 2, 16)
    strls += lst(b'strl', chunk(b'strh', ash) + chunk(b'strf', asf))
hdrl = lst(b'hdrl', chunk(b'avih', avih) + strls)
movi, entries = b'', []
for k, f in enumerate(frames):
    if sound:
        entries.append((b'01wb', len(movi) + 4, 3200))
        movi += chunk(b'01wb', b'\0' * 3200)
    entries.append((b'00dc', len(movi) + 4, len(f)))
    movi += chunk(b'00dc', f)
moviAt = 12 + len(hdrl) + 8
index = o.get('index', 'rel')
idx = b''
for tag, off, size in entries:
    if index == 'abs':
        off += moviAt
    if index == 'bad5' and tag == b'00dc':
        off += 7
    idx += struct.pack('<4sIII', tag, 0x10, off, size)
if index == 'bad5':
    idx += struct.pack('<4sIII', b'05dc', 0x10, 4, 8)
body = hdrl + (b'' if o.get('nomovi') else lst(b'movi', movi)) + (chunk(b'idx1', idx) if index != 'none' else b'')
open(path, 'wb').write(b'RIFF' + struct.pack('<I', len(body) + 4) + b'AVI ' + body)
)",
                   {path, std::to_string(w), std::to_string(h), std::to_string(n), options});
}

uint32_t Pattern(int x, int y, int k) {
    return uint32_t((x * 37 + k * 50) % 256) << 16 | uint32_t((y * 53 + k * 20) % 256) << 8 |
           uint32_t((x + y) * 11 % 256);
}

// ffmpeg writes the file; false when it fails.
bool Ffmpeg(const std::string& arguments) {
    return std::system(("ffmpeg -v error -y " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

// ffmpeg's decoding of the first `count` frames as 0x00RRGGBB words.
std::vector<std::vector<uint32_t>> FfmpegFrames(const std::string& path, int count, size_t pixels) {
    const std::string cmd = "ffmpeg -v error -i '" + path + "' -frames:v " + std::to_string(count) +
                            " -f rawvideo -pix_fmt rgb24 -";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return {};
    std::vector<std::vector<uint32_t>> frames(1);
    unsigned char px[3];
    while (std::fread(px, 1, 3, pipe) == 3) {
        if (frames.back().size() == pixels) frames.emplace_back();
        frames.back().push_back(uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2]);
    }
    pclose(pipe);
    return frames;
}

class AviRead : public AnimTest {
protected:
    struct Reader {
        vcAviReader* reader = nullptr;
        int32_t width = 0, height = 0, frames = 0;
        ~Reader() { CloseAviReader(reader); }
        std::vector<uint32_t> Frame(int32_t i) {
            uint32_t* pixels = LoadAviFrame(reader, i);
            if (!pixels) return {};
            std::vector<uint32_t> out(pixels, pixels + size_t(width) * size_t(height));
            FreeHostMem(pixels);
            return out;
        }
    };
    void Open(const std::string& path, Reader* r) {
        vcFileStream* s = OpenFileStream(path.c_str(), FILESTREAM_READ, nullptr);
        ASSERT_NE(s, nullptr);
        r->reader = OpenAviReader(s, &r->width, &r->height, &r->frames);
    }
    // Every channel within `tolerance`.
    static bool Near(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int tolerance) {
        if (a.size() != b.size() || a.empty()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            for (int shift : {0, 8, 16})
                if (std::abs(int(a[i] >> shift & 0xFF) - int(b[i] >> shift & 0xFF)) > tolerance) return false;
        return true;
    }
};

TEST_F(AviRead, FfmpegFilesRawAndMotionJpegWithSound) {
    const std::string raw = Path("raw.avi"), mjpg = Path("mjpg.avi");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc=size=32x16:rate=5 -frames:v 4 -c:v rawvideo -pix_fmt bgr24 "
                       "-flipped_raw_rgb 1 '" + raw + "'"));
    ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc=size=32x16:rate=5 -f lavfi -i sine=frequency=440:sample_rate=8000 "
                       "-frames:v 4 -c:v mjpeg -q:v 2 -c:a pcm_s16le -shortest '" + mjpg + "'"));
    for (const std::string& path : {raw, mjpg}) {
        Reader r;
        Open(path, &r);
        ASSERT_NE(r.reader, nullptr) << path;
        EXPECT_EQ(r.width, 32);
        EXPECT_EQ(r.height, 16);
        EXPECT_EQ(r.frames, 4) << path;
        const int tolerance = path == raw ? 0 : 3;
        const std::vector<std::vector<uint32_t>> want = FfmpegFrames(path, 4, 32 * 16);
        ASSERT_EQ(want.size(), 4u);
        // In order, then back and forth through the index.
        for (int k : {0, 1, 2, 3, 2, 0, 3, 1})
            EXPECT_TRUE(Near(r.Frame(k), want[size_t(k)], tolerance)) << path << " " << k;
        EXPECT_EQ(GetAviFrameDelay(r.reader, 2), 0);
    }
}

TEST_F(AviRead, IndexesAbsoluteRelativeMissingOrDamaged) {
    // The same pictures in every file; PIL decodes them with their tables.
    std::vector<std::vector<uint32_t>> want;
    for (const char* index : {"rel", "abs", "none", "bad5"}) {
        const std::string path = Path(std::string("i_") + index + ".avi");
        WriteAvi(path, 16, 8, 4, std::string("sound=1 nodht=1 avi1=1 index=") + index);
        Reader r;
        Open(path, &r);
        ASSERT_NE(r.reader, nullptr) << index;
        // Frames without tables of their own decode with the standard ones,
        // as PIL decodes the same pictures with theirs.
        for (size_t k = want.size(); k < 4; ++k) want.push_back(vctest::PilPixels(path + "." + std::to_string(k) + ".jpg"));
        for (int k : {3, 1, 2, 0, 3}) EXPECT_TRUE(Near(r.Frame(k), want[size_t(k)], 2)) << index << " " << k;
    }
}

TEST_F(AviRead, RawFramesAreBottomUpAndUnpadded) {
    WriteAvi(Path("raw.avi"), 5, 3, 2, "codec=raw");
    WriteAvi(Path("padded.avi"), 5, 3, 2, "codec=raw pad=1");
    Reader r;
    Open(Path("raw.avi"), &r);
    ASSERT_NE(r.reader, nullptr);
    const std::vector<uint32_t> frame = r.Frame(1);
    ASSERT_EQ(frame.size(), 15u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(frame[size_t(y * 5 + x)], Pattern(x, y, 1)) << x << " " << y;
    Reader padded;
    Open(Path("padded.avi"), &padded);
    ASSERT_NE(padded.reader, nullptr);
    EXPECT_EQ(padded.Frame(0), std::vector<uint32_t>{});
    // Through LoadAnim: the frame that cannot be read fails the load.
    EXPECT_EQ(Call("loadanim", {1, Path("padded.avi")}), ERR_LOADFRAME);
    EXPECT_EQ(Anim(1), nullptr);
}

TEST_F(AviRead, SurplusHeadersAndIndexEntriesAreLeftOut) {
    // Stream headers past the fourth; more indexed frames than the header
    // counts.
    for (const char* options : {"codec=raw extrasound=5", "codec=raw frames=2"}) {
        WriteAvi(Path("s.avi"), 4, 2, 4, options);
        Reader r;
        Open(Path("s.avi"), &r);
        ASSERT_NE(r.reader, nullptr) << options;
        for (int k : {1, 0, 1}) {
            const std::vector<uint32_t> frame = r.Frame(k);
            ASSERT_EQ(frame.size(), 8u) << options;
            EXPECT_EQ(frame[5], Pattern(1, 1, k)) << options << " " << k;
        }
    }
}

TEST_F(AviRead, HeadersItRefuses) {
    const char* cases[] = {"avihlen=52", "frames=0", "streams=17", "strhlen=60", "strffirst=1",
                           "sound=1 audiotag=85", "vidsw=17", "handler=XVID", "nomovi=1", "codec=raw handler=YUY2",
                           // More frames or a larger picture than the movi
                           // list can hold: 2^31 - 1 frames would make frame
                           // tables of 16 GiB, 20000 x 20000 a buffer of 1.2 GB.
                           "frames=2147483647", "codec=raw frames=2147483647", "codec=raw frames=3",
                           "codec=raw size=20000x20000", "size=20000x20000"};
    vctest::AllocationBudget budget(vctest::HOSTILE_FILE_BUDGET);
    for (const char* options : cases) {
        const std::string path = Path("bad.avi");
        WriteAvi(path, 16, 8, 2, options);
        Reader r;
        Open(path, &r);
        EXPECT_EQ(r.reader, nullptr) << options;
        EXPECT_EQ(Call("loadanim", {1, path}), ERR_OPENANIM2) << options;
    }
    EXPECT_EQ(budget.Exceeded(), 0);
    // The library goes on: a good file loads after them.
    WriteAvi(Path("good.avi"), 16, 8, 2, "codec=raw");
    Ok("loadanim", {1, Path("good.avi")});
    EXPECT_EQ(Anim(1)->frameCount, 2);
}

TEST_F(AviRead, LoadAnimAndDiskAnims) {
    WriteAvi(Path("a.avi"), 16, 8, 3, "codec=raw");
    Ok("isanim", {Path("a.avi")});
    EXPECT_EQ(Num(1), 1);
    Ok("loadanim", {1, Path("a.avi")});
    ASSERT_NE(Anim(1), nullptr);
    EXPECT_EQ(Anim(1)->frameCount, 3);
    EXPECT_EQ(FramePixel(Anim(1), 2, 7, 5), Pattern(7, 5, 2));
    Ok("getattribute", {OBJTYPE_ANIM, 1, ATTRFRAMEDELAY, 2});
    EXPECT_EQ(Num(1), 0);
    Ok("loadanim", {2, Path("a.avi"), Options({{"fromdisk", 1}})});
    EXPECT_EQ(FramePixel(Anim(2), 2, 3, 1), Pattern(3, 1, 2));
    EXPECT_EQ(FramePixel(Anim(2), 0, 3, 1), Pattern(3, 1, 0));
}

}  // namespace
}  // namespace animtest
