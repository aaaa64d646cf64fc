/*
 * Runs short Python programs that use PIL, and turns a picture's pixels into words by having
 * Python print them as decimal lines and parsing that output.
 */
#include "support/pil_images.h"

#include <sstream>

#include "support/python.h"

namespace vctest {

void RunPil(const std::string& program, const std::vector<std::string>& args) {
    RunPython("import sys\nfrom PIL import Image\n" + program, args);
}

std::vector<uint32_t> PilPixels(const std::string& path, bool alpha, int frame, bool indexes) {
    // Mode "P" skips the conversion, so the picture must already be a palette image for the output
    // to be its indexes.
    const std::string program =
        "import sys\nfrom PIL import Image\n"
        "im = Image.open(sys.argv[1]); im.seek(int(sys.argv[2]))\n"
        "mode = sys.argv[3]\n"
        "im = im if mode == 'P' else im.convert(mode)\n"
        "if mode == 'P': words = im.getdata()\n"
        "elif mode == 'RGBA': words = ((a << 24) | (r << 16) | (g << 8) | b for r, g, b, a in im.getdata())\n"
        "else: words = ((r << 16) | (g << 8) | b for r, g, b in im.getdata())\n"
        "sys.stdout.write(''.join(str(w) + '\\n' for w in words))\n";
    // `indexes` wins over `alpha` when both are set.
    std::istringstream out(
        RunPython(program, {path, std::to_string(frame), indexes ? "P" : alpha ? "RGBA" : "RGB"}));
    std::vector<uint32_t> pixels;
    // Reading stops at the first text that is not a number, so output that does not parse yields
    // fewer pixels, or none, without an error here.
    for (uint64_t v; out >> v;) pixels.push_back(uint32_t(v));
    return pixels;
}

}  // namespace vctest
