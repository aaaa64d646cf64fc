// The benchmark program's entry. Without options of its own it is Google
// Benchmark's usual main. With --serve it runs one benchmark at a time, by
// its exact name, as a driver asks on the standard input (bench/check.sh
// does, to time a row and its peer as pairs in one process): a request is
// a line "REPETITIONS MIN_TIME NAME" (MIN_TIME in seconds, or - for the
// command line's), the answer one JSON line on the standard output with
// every repetition's times per iteration in seconds, its counters and its
// error. What benchmarks print themselves goes to the standard error
// meanwhile.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class RunCollector : public benchmark::BenchmarkReporter {
public:
    std::vector<Run> runs;
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& report) override {
        for (const Run& run : report)
            if (run.run_type == Run::RT_Iteration) runs.push_back(run);
    }
};

// A regular expression (POSIX extended) that matches the name alone.
std::string ExactPattern(const std::string& name) {
    std::string pattern = "^";
    for (char c : name) {
        if (std::strchr(".[]()*+?{}|^$\\", c)) pattern += '\\';
        pattern += c;
    }
    return pattern + "$";
}

// Google Benchmark's flags for the runs that follow, as a command line
// would set them.
void SetRunFlags(int repetitions, const std::string& minTime) {
    std::string program = "vc_bench";
    std::string reps = "--benchmark_repetitions=" + std::to_string(repetitions);
    std::string time = "--benchmark_min_time=" + minTime;
    char* argv[] = {program.data(), reps.data(), time.data(), nullptr};
    int argc = 3;
    benchmark::Initialize(&argc, argv);
}

void WriteJsonString(FILE* out, const std::string& text) {
    std::fputc('"', out);
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') std::fprintf(out, "\\%c", c);
        else if (c < 0x20) std::fprintf(out, "\\u%04x", c);
        else std::fputc(c, out);
    }
    std::fputc('"', out);
}

void WriteJsonNumber(FILE* out, double value) {
    if (std::isfinite(value)) std::fprintf(out, "%.17g", value);
    else std::fputs("null", out);
}

void WriteAnswer(FILE* out, const std::string& name, const std::vector<benchmark::BenchmarkReporter::Run>& runs) {
    std::fputs("{\"name\": ", out);
    WriteJsonString(out, name);
    std::fputs(", \"runs\": [", out);
    for (size_t i = 0; i < runs.size(); ++i) {
        const auto& run = runs[i];
        const double iterations = run.iterations > 0 ? double(run.iterations) : 1.0;
        std::fputs(i ? ", {" : "{", out);
        std::fprintf(out, "\"iterations\": %lld, \"real\": ", static_cast<long long>(run.iterations));
        WriteJsonNumber(out, run.real_accumulated_time / iterations);
        std::fputs(", \"cpu\": ", out);
        WriteJsonNumber(out, run.cpu_accumulated_time / iterations);
        std::fputs(", \"counters\": {", out);
        bool first = true;
        for (const auto& [key, counter] : run.counters) {
            if (!first) std::fputs(", ", out);
            first = false;
            WriteJsonString(out, key);
            std::fputs(": ", out);
            WriteJsonNumber(out, counter.value);
        }
        std::fputs("}", out);
        if (run.error_occurred) {
            std::fputs(", \"error\": ", out);
            WriteJsonString(out, run.error_message.empty() ? "failed" : run.error_message);
        }
        std::fputs("}", out);
    }
    std::fputs("]}\n", out);
    std::fflush(out);
}

// minTime: the command line's --benchmark_min_time.
int Serve(const std::string& minTime) {
    int answers = dup(STDOUT_FILENO);
    FILE* out = answers >= 0 ? fdopen(answers, "w") : nullptr;
    if (!out || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::perror("vc_bench --serve");
        return 1;
    }
    std::ostream discard(nullptr);
    int repetitions = 0;
    std::string time;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream request(line);
        int wantedRepetitions = 0;
        std::string wantedTime, name;
        if (!(request >> wantedRepetitions >> wantedTime >> std::ws) || !std::getline(request, name)) {
            WriteAnswer(out, line, {});  // no such request: nothing run
            continue;
        }
        if (wantedRepetitions < 1) wantedRepetitions = 1;
        if (wantedTime == "-") wantedTime = minTime;
        if (wantedRepetitions != repetitions || wantedTime != time)
            SetRunFlags(repetitions = wantedRepetitions, time = wantedTime);
        RunCollector collector;
        // Google Benchmark's notes about families with many inputs would
        // come with every request.
        collector.SetErrorStream(&discard);
        benchmark::RunSpecifiedBenchmarks(&collector, ExactPattern(name));
        std::cout.flush();
        WriteAnswer(out, name, collector.runs);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string minTime = "0.5";  // Google Benchmark's own
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_min_time=", 21) == 0) minTime = argv[i] + 21;
    benchmark::Initialize(&argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--serve") == 0) return Serve(minTime);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
