"""The large input files of the heavy sweep, written once per campaign into
a folder the cases read from (their paths are absolute, so a run's own
folder only gets what the run writes). Files of zeros are sparse: they cost
no disk and read at the speed of memory.
"""
import os
import struct
import zlib

PICTURE_SIDE = 16000     # px of big.png and big.bmp
SAMPLE_FRAMES = 100_000_000
BIN_BYTES = 3 << 30
TEXT_LINES = 5_000_000
DIRECTORY_ENTRIES = 20_000

# name -> what it is (the --list output names them)
FILES = {
    "big.png": "a %d x %d RGB picture (PNG)" % (PICTURE_SIDE, PICTURE_SIDE),
    "big.bmp": "a %d x %d 24-bit picture (BMP, black)" % (PICTURE_SIDE, PICTURE_SIDE),
    "big.wav": "%d frames of 16-bit stereo sound (WAVE, silent)" % SAMPLE_FRAMES,
    "big.bin": "%d bytes of zeros" % BIN_BYTES,
    "big.txt": "%d short lines of text" % TEXT_LINES,
    "many": "a folder of %d empty files" % DIRECTORY_ENTRIES,
}


def sparse(path, header, size):
    with open(path, "wb") as f:
        f.write(header)
        f.truncate(size)


def write_png(path, side):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    row = bytes((x * 7 + c * 50) & 0xFF for x in range(side) for c in range(3))
    packer = zlib.compressobj(1)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)))
        pending = []
        for y in range(side):
            # Filter "up" on every row but the first: the same bytes, so
            # the stream stays small while the decoder does all its work.
            pending.append(packer.compress((b"\x00" + row) if y == 0 else (b"\x02" + bytes(len(row)))))
            if sum(len(p) for p in pending) > 1 << 20:
                f.write(chunk(b"IDAT", b"".join(pending)))
                pending = []
        pending.append(packer.flush())
        f.write(chunk(b"IDAT", b"".join(pending)))
        f.write(chunk(b"IEND", b""))


def write_bmp(path, side):
    stride = (side * 3 + 3) & ~3
    pixels = stride * side
    header = b"BM" + struct.pack("<IHHI", 54 + pixels, 0, 0, 54)
    header += struct.pack("<IiiHHIIiiII", 40, side, side, 1, 24, 0, pixels, 2835, 2835, 0, 0)
    sparse(path, header, 54 + pixels)


def write_wav(path, frames):
    data = frames * 4
    header = b"RIFF" + struct.pack("<I", 36 + data) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 2, 44100, 44100 * 4, 4, 16)
    header += b"data" + struct.pack("<I", data)
    sparse(path, header, len(header) + data)


def write_text(path, lines):
    block = b"".join(b"line %07d of the heavy text\n" % i for i in range(10000))
    with open(path, "wb") as f:
        for _ in range(lines // 10000):
            f.write(block)


def write_many(path, count):
    os.makedirs(path, exist_ok=True)
    for i in range(count):
        open(os.path.join(path, "f%05d.txt" % i), "wb").close()


def make(folder, names=None):
    """Writes the files (all, or those named) that are not there yet;
    returns the folder."""
    os.makedirs(folder, exist_ok=True)
    writers = {
        "big.png": lambda p: write_png(p, PICTURE_SIDE),
        "big.bmp": lambda p: write_bmp(p, PICTURE_SIDE),
        "big.wav": lambda p: write_wav(p, SAMPLE_FRAMES),
        "big.bin": lambda p: sparse(p, b"", BIN_BYTES),
        "big.txt": lambda p: write_text(p, TEXT_LINES),
        "many": lambda p: write_many(p, DIRECTORY_ENTRIES),
    }
    for name, write in writers.items():
        if names is not None and name not in names:
            continue
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            write(path + ".part")
            os.rename(path + ".part", path)
    return folder
