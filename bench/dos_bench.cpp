// The dos library's file loops against their usual peers, in one run:
// CRC32 of a 64 MB file against zlib's crc32 over the same file read in the
// same blocks, MD5 against md5sum, and ReadLine over a million lines against
// getline(3), and against getline(3) that also makes each line a VM string
// as ReadLine does (the part of ReadLine no file code can save); ReadLine of
// one 200 MB line against FileToString of the same file; StringToFile of
// 64 MB against a plain write of a new file renamed over the old one.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "core/runtime/runtime_attrs.h"
#include "core/streams/memory_file.h"
#include "core/vm/api.h"
#include "core/vm/gc.h"
#include "libs/dos/dos_commands.h"
#include "libs/dos/dos_library.h"

namespace {

constexpr size_t BIG_FILE_SIZE = 64u << 20;
constexpr int LINE_COUNT = 1000000;

struct BenchFiles {
    std::string dir;
    std::string big;    // 64 MB of mixed bytes
    std::string lines;  // a million lines of 10 to 60 bytes
    BenchFiles() {
        char templ[] = "/tmp/vcdosbench.XXXXXX";
        dir = mkdtemp(templ);
        big = dir + "/big.bin";
        lines = dir + "/lines.txt";
        std::vector<unsigned char> block(1 << 20);
        uint32_t x = 2463534242u;
        FILE* f = fopen(big.c_str(), "wb");
        for (size_t written = 0; written < BIG_FILE_SIZE; written += block.size()) {
            for (unsigned char& b : block) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                b = static_cast<unsigned char>(x);
            }
            fwrite(block.data(), 1, block.size(), f);
        }
        fclose(f);
        f = fopen(lines.c_str(), "wb");
        for (int i = 0; i < LINE_COUNT; ++i) {
            int length = 10 + i % 51;
            for (int k = 0; k < length; ++k) fputc('a' + (i + k) % 26, f);
            fputc('\n', f);
        }
        fclose(f);
    }
    ~BenchFiles() {
        unlink(big.c_str());
        unlink(lines.c_str());
        unlink((dir + "/longline.txt").c_str());
        rmdir(dir.c_str());
    }
};

BenchFiles& Files() {
    static BenchFiles files;
    return files;
}

// A VM with the dos library, as the player opens it.
struct DosVM {
    vcState* L;
    DosVM() {
        SetRuntimeAttrs(nullptr, RTATTR_QUIET, 1u, 0u);
        L = OpenVM();
        PushValue(L, VM_GLOBALSINDEX);
        OpenDosLibrary(L);
        SetStackTop(L, 0);
    }
    ~DosVM() {
        FreeAllDosObjects(L);
        CloseVM(L);
        FreeObjectRegistry();
        FreeLibraryList();
        ResetStringFiles();
    }
    // Calls a handler directly with one string argument.
    int Run(int (*command)(vcState*), const std::string& argument) {
        SetStackTop(L, 0);
        PushString(L, argument.c_str());
        return command(L);
    }
};

void BM_CRC32Command(benchmark::State& state) {
    DosVM vm;
    for (auto _ : state) {
        if (vm.Run(CmdCRC32, Files().big) != 1) state.SkipWithError("CRC32 failed");
        benchmark::DoNotOptimize(GetNumber(vm.L, -1));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BIG_FILE_SIZE);
}
BENCHMARK(BM_CRC32Command)->Unit(benchmark::kMillisecond);

void BM_ZlibCRC32OverTheFile(benchmark::State& state) {
    std::vector<unsigned char> block(65536);
    for (auto _ : state) {
        FILE* f = fopen(Files().big.c_str(), "rb");
        uLong crc = crc32(0L, Z_NULL, 0);
        size_t got;
        while ((got = fread(block.data(), 1, block.size(), f)) > 0) crc = crc32(crc, block.data(), static_cast<uInt>(got));
        fclose(f);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BIG_FILE_SIZE);
}
BENCHMARK(BM_ZlibCRC32OverTheFile)->Unit(benchmark::kMillisecond);

void BM_MD5Command(benchmark::State& state) {
    DosVM vm;
    for (auto _ : state) {
        if (vm.Run(CmdMD5, Files().big) != 1) state.SkipWithError("MD5 failed");
        benchmark::DoNotOptimize(GetString(vm.L, -1));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BIG_FILE_SIZE);
}
BENCHMARK(BM_MD5Command)->Unit(benchmark::kMillisecond);

void BM_Md5sumProgram(benchmark::State& state) {
    std::string command = "md5sum " + Files().big + " > /dev/null";
    for (auto _ : state) {
        if (system(command.c_str()) != 0) state.SkipWithError("md5sum failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BIG_FILE_SIZE);
}
BENCHMARK(BM_Md5sumProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadLineCommand(benchmark::State& state) {
    DosVM vm;
    for (auto _ : state) {
        SetStackTop(vm.L, 0);
        PushNumber(vm.L, 1);
        PushString(vm.L, Files().lines.c_str());
        CmdOpenFile(vm.L);
        for (int i = 0; i < LINE_COUNT; ++i) {
            SetStackTop(vm.L, 0);
            PushNumber(vm.L, 1);
            if (CmdReadLine(vm.L) != 1) state.SkipWithError("ReadLine failed");
        }
        SetStackTop(vm.L, 0);
        PushNumber(vm.L, 1);
        CmdCloseFile(vm.L);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * LINE_COUNT);
}
BENCHMARK(BM_ReadLineCommand)->Unit(benchmark::kMillisecond);

void BM_Getline(benchmark::State& state) {
    for (auto _ : state) {
        FILE* f = fopen(Files().lines.c_str(), "rb");
        char* line = nullptr;
        size_t capacity = 0;
        int count = 0;
        while (getline(&line, &capacity, f) >= 0) ++count;
        free(line);
        fclose(f);
        if (count != LINE_COUNT) state.SkipWithError("getline miscounted");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * LINE_COUNT);
}
BENCHMARK(BM_Getline)->Unit(benchmark::kMillisecond);

void BM_GetlineToVMStrings(benchmark::State& state) {
    DosVM vm;
    for (auto _ : state) {
        FILE* f = fopen(Files().lines.c_str(), "rb");
        char* line = nullptr;
        size_t capacity = 0;
        ssize_t n;
        while ((n = getline(&line, &capacity, f)) >= 0) {
            SetStackTop(vm.L, 0);
            PushLooseString(vm.L, line, n > 0 ? static_cast<size_t>(n - 1) : 0);
        }
        free(line);
        fclose(f);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * LINE_COUNT);
}
BENCHMARK(BM_GetlineToVMStrings)->Unit(benchmark::kMillisecond);

// One line of 200 MB (and its line end), made only by the rows that read
// it; it goes with the other files.
constexpr size_t LONG_LINE_SIZE = 200u << 20;

const std::string& LongLineFile() {
    static const std::string path = [] {
        std::string name = Files().dir + "/longline.txt";
        std::string line(LONG_LINE_SIZE, 'x');
        for (size_t i = 0; i < line.size(); i += 61) line[i] = char('a' + i % 26);
        line += '\n';
        FILE* f = fopen(name.c_str(), "wb");
        if (f) {
            fwrite(line.data(), 1, line.size(), f);
            // Written back before the rows time their reads.
            fflush(f);
            fsync(fileno(f));
            fclose(f);
        }
        return name;
    }();
    return path;
}

void BM_ReadLineOfOneLongLine(benchmark::State& state) {
    const std::string& path = LongLineFile();
    DosVM vm;
    for (auto _ : state) {
        SetStackTop(vm.L, 0);
        PushNumber(vm.L, 1);
        PushString(vm.L, path.c_str());
        CmdOpenFile(vm.L);
        SetStackTop(vm.L, 0);
        PushNumber(vm.L, 1);
        if (CmdReadLine(vm.L) != 1 || GetStringLength(vm.L, -1) != LONG_LINE_SIZE)
            state.SkipWithError("ReadLine failed");
        SetStackTop(vm.L, 0);
        PushNumber(vm.L, 1);
        CmdCloseFile(vm.L);
        // The line goes before the next one comes.
        SetStackTop(vm.L, 0);
        FullCollect(vm.L);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * LONG_LINE_SIZE);
}
BENCHMARK(BM_ReadLineOfOneLongLine)->Unit(benchmark::kMillisecond);

void BM_FileToStringOfOneLongLine(benchmark::State& state) {
    const std::string& path = LongLineFile();
    DosVM vm;
    for (auto _ : state) {
        if (vm.Run(CmdFileToString, path) != 2 || GetStringLength(vm.L, 2) != LONG_LINE_SIZE + 1)
            state.SkipWithError("FileToString failed");
        SetStackTop(vm.L, 0);
        FullCollect(vm.L);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * LONG_LINE_SIZE);
}
BENCHMARK(BM_FileToStringOfOneLongLine)->Unit(benchmark::kMillisecond);

// StringToFile of 64 MB over an existing file, which it replaces whole,
// against the same bytes written to a new file by hand and renamed over it.
std::string WriteTarget() { return Files().dir + "/written.bin"; }

const std::string& WriteData() {
    static const std::string data = [] {
        std::string bytes(BIG_FILE_SIZE, '\0');
        FILE* f = fopen(Files().big.c_str(), "rb");
        const size_t got = f ? fread(bytes.data(), 1, bytes.size(), f) : 0;
        if (f) fclose(f);
        bytes.resize(got);
        return bytes;
    }();
    return data;
}

void BM_StringToFile64MB(benchmark::State& state) {
    DosVM vm;
    const std::string target = WriteTarget();
    // The arguments stay on the stack for every call.
    SetStackTop(vm.L, 0);
    PushLString(vm.L, WriteData().data(), WriteData().size());
    PushString(vm.L, target.c_str());
    for (auto _ : state)
        if (CmdStringToFile(vm.L) != 0) state.SkipWithError("StringToFile failed");
    unlink(target.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BIG_FILE_SIZE);
}
BENCHMARK(BM_StringToFile64MB)->Unit(benchmark::kMillisecond);

void BM_WriteRenamePeer64MB(benchmark::State& state) {
    const std::string target = WriteTarget(), temp = target + ".new";
    for (auto _ : state) {
        FILE* f = fopen(temp.c_str(), "wb");
        const bool whole = f && fwrite(WriteData().data(), 1, WriteData().size(), f) == WriteData().size();
        if (!f || fclose(f) != 0 || !whole || rename(temp.c_str(), target.c_str()) != 0)
            state.SkipWithError("write failed");
    }
    unlink(target.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BIG_FILE_SIZE);
}
BENCHMARK(BM_WriteRenamePeer64MB)->Unit(benchmark::kMillisecond);

}  // namespace
