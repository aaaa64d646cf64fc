// vcasm IN.vcs -o OUT.vcb    assemble
// vcasm -d IN.vcb [-o OUT]   disassemble (to standard output without -o)
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "vcasm/vcasm.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: vcasm IN.vcs -o OUT.vcb\n       vcasm -d IN.vcb [-o OUT.vcs]\n");
    return 1;
}

bool ReadAll(const std::string& path, std::string* data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *data = s.str();
    return !in.bad();
}

// Closing before the test makes buffered data reach the file, so a write that fails late, as on a
// full disk, still gives false.
bool WriteAll(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), std::streamsize(data.size()));
    out.close();
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    bool disassemble = false;
    std::string input, output;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-d") {
            disassemble = true;
        } else if (arg == "-o" && i + 1 < argc) {
            output = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage();
        } else if (input.empty()) {
            input = arg;
        } else {
            return Usage();
        }
    }
    // Assembling needs -o, so binary output never goes to standard output.
    if (input.empty() || (!disassemble && output.empty())) return Usage();

    std::string data;
    if (!ReadAll(input, &data)) {
        std::fprintf(stderr, "vcasm: cannot read %s: %s\n", input.c_str(), std::strerror(errno));
        return 1;
    }
    std::string result;
    if (disassemble) {
        vcDisasmResult d = DisassembleVcb(data);
        if (!d.ok()) {
            std::fprintf(stderr, "%s: %s\n", input.c_str(), d.error.c_str());
            return 1;
        }
        result = d.text;
    } else {
        vcAsmResult a = AssembleVcb(data, input);
        if (!a.ok()) {
            std::fputs(a.ErrorText().c_str(), stderr);
            return 1;
        }
        result = a.bytes;
    }
    if (output.empty()) {
        std::fwrite(result.data(), 1, result.size(), stdout);
        // The flush brings out errors that fwrite's buffering would hide, and they decide the exit
        // code.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (!WriteAll(output, result)) {
        std::fprintf(stderr, "vcasm: cannot write %s: %s\n", output.c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}
