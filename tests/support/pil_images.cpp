#include "support/pil_images.h"

#include <sstream>

#include "support/python.h"

namespace vctest {

void RunPil(const std::string& program, const std::vector<std::string>& args) {
    RunPython("import sys\nfrom PIL import Image\n" + program, args);
}

std::vector<uint32_t> PilPixels(const std::string& path, bool alpha, int frame, bool indexes) {
    const std::string program =
        "import sys\nfrom PIL import Image\n"
        "im = Image.open(sys.argv[1]); im.seek(int(sys.argv[2]))\n"
        "mode = sys.argv[3]\n"
        "im = im if mode == 'P' else im.convert(mode)\n"
        "for p in im.getdata():\n"
        "    if mode == 'P': print(p)\n"
        "    elif mode == 'RGBA': print((p[3] << 24) | (p[0] << 16) | (p[1] << 8) | p[2])\n"
        "    else: print((p[0] << 16) | (p[1] << 8) | p[2])\n";
    std::istringstream out(
        RunPython(program, {path, std::to_string(frame), indexes ? "P" : alpha ? "RGBA" : "RGB"}));
    std::vector<uint32_t> pixels;
    for (uint64_t v; out >> v;) pixels.push_back(uint32_t(v));
    return pixels;
}

}  // namespace vctest
