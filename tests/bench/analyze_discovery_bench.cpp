// Heuristic function discovery (FunctionAnalyzer::analyze) on the largest fixture program and on images
// of 64 KiB to 2 MiB made of the fixture programs repeated, each copy's calls, jumps and code pointers
// moved with it. Bytes per second stay about the same across sizes when the cost grows linearly.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analyze/exe/function_analysis.h"
#include "analyze/exe/ps1_exe_parser.h"
#include "analyze/platform/stdout_mute.h"

namespace {

using Quillfer::FunctionAnalyzer;
using Quillfer::PS1Executable;

constexpr std::uint32_t kLoadAddress = 0x80000000;

std::vector<PS1Executable> fixture_programs() {
    std::vector<PS1Executable> programs;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(QUILLFER_FIXTURES "/exe", ec)) {
        if (entry.path().extension() != ".exe") continue;
        std::string err;
        if (std::optional<PS1Executable> exe = Quillfer::PS1ExeParser::parse_file(entry.path(), err)) {
            programs.push_back(std::move(*exe));
        }
    }
    std::sort(programs.begin(), programs.end(),
              [](const PS1Executable& a, const PS1Executable& b) { return a.code.size() < b.code.size(); });
    return programs;
}

// The program's whole words as they would read when loaded at `base` instead of its own t_addr.
void append_moved(std::vector<std::uint32_t>& out, const PS1Executable& exe, std::uint32_t base) {
    const std::uint32_t from = exe.header.t_addr;
    const std::uint32_t size = static_cast<std::uint32_t>(exe.code.size() / 4 * 4);
    const std::uint32_t delta = base - from;
    for (std::uint32_t a = from; a < from + size; a += 4) {
        std::uint32_t w = *exe.read_word(a);
        const std::uint32_t op = w >> 26;
        const std::uint32_t target = 0x80000000u | ((w & 0x03FFFFFFu) << 2);
        if ((op == 2 || op == 3) && target >= from && target < from + size) {
            w = (w & 0xFC000000u) | (((target + delta) >> 2) & 0x03FFFFFFu);
        } else if (w >= from && w < from + size) {
            w += delta;  // a code or table pointer in the program's data
        }
        out.push_back(w);
    }
}

PS1Executable repeated_image(std::uint32_t bytes) {
    const std::vector<PS1Executable> programs = fixture_programs();
    std::vector<std::uint32_t> words;
    words.reserve(bytes / 4);
    while (!programs.empty() && words.size() * 4 < bytes) {
        for (const PS1Executable& program : programs) {
            append_moved(words, program, kLoadAddress + static_cast<std::uint32_t>(words.size() * 4));
        }
    }
    words.resize(bytes / 4);
    PS1Executable exe;
    exe.header.t_addr = kLoadAddress;
    exe.header.pc0 = kLoadAddress;
    exe.header.t_size = bytes;
    for (std::uint32_t w : words) {
        for (int i = 0; i < 4; ++i) exe.code.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    }
    return exe;
}

void run_analyze(benchmark::State& state, const PS1Executable& exe) {
    std::size_t functions = 0;
    {
        // the phase announcements would otherwise flood the report
        const StdoutMute mute(true);
        for (auto _ : state) {
            const Quillfer::FunctionAnalysisResult result = FunctionAnalyzer(exe).analyze();
            functions = result.functions.size();
            benchmark::DoNotOptimize(functions);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * exe.code.size()));
    state.counters["functions"] = static_cast<double>(functions);
    state.counters["image_KiB"] = static_cast<double>(exe.code.size()) / 1024;
}

void BM_Analyze_LargestFixture(benchmark::State& state) {
    const std::vector<PS1Executable> programs = fixture_programs();
    if (programs.empty()) {
        state.SkipWithError("no fixture programs");
        return;
    }
    run_analyze(state, programs.back());
}

void BM_Analyze_RepeatedFixtures(benchmark::State& state) {
    run_analyze(state, repeated_image(static_cast<std::uint32_t>(state.range(0))));
}

BENCHMARK(BM_Analyze_LargestFixture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Analyze_RepeatedFixtures)
    ->Arg(64 << 10)
    ->Arg(256 << 10)
    ->Arg(512 << 10)
    ->Arg(1 << 20)
    ->Arg(2 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
