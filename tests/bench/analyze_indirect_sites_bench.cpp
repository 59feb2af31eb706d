// The indirect-site pass on images where every site's pointer is built by one long shared ADDIU chain
// (the worst case of the constant search: items per second stay level when the pass is linear), and
// the JSON documents of --out written for the largest fixture program.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "analyze/db/analysis_db.h"
#include "analyze/db/build_state.h"
#include "analyze/db/indirect_sites.h"
#include "analyze/exe/function_analysis.h"
#include "analyze/exe/ps1_exe_parser.h"
#include "analyze/platform/stdout_mute.h"
#include "analyze/report/analysis_export.h"

namespace {

using namespace Quillfer;
using namespace Quillfer::Analysis;

constexpr std::uint32_t kBase = 0x80010000;

PS1Executable image_of(const std::vector<std::uint32_t>& words) {
    std::vector<std::uint8_t> bytes(0x800 + 4 * words.size(), 0);
    std::memcpy(bytes.data(), "PS-X EXE", 8);
    auto put = [&](std::size_t offset, std::uint32_t v) { std::memcpy(bytes.data() + offset, &v, 4); };
    put(0x10, kBase);
    put(0x18, kBase);
    put(0x1C, static_cast<std::uint32_t>(4 * words.size()));
    std::memcpy(bytes.data() + 0x800, words.data(), 4 * words.size());
    std::string err;
    return *PS1ExeParser::parse_buffer(bytes, err);
}

// lui $t0 then N times: addiu $t0, $t0, 1 / jalr $t0; one function over all of it.
void BM_IndirectSitesSharedChain(benchmark::State& state) {
    const auto sites = static_cast<std::uint32_t>(state.range(0));
    std::vector<std::uint32_t> words = {0x3C088001};
    for (std::uint32_t i = 0; i < sites; ++i)
        words.insert(words.end(), {0x25080001, (8u << 21) | (31u << 11) | 9});
    const PS1Executable exe = image_of(words);
    Function f;
    f.start = kBase;
    f.end = kBase + 4 * static_cast<std::uint32_t>(words.size());
    f.size = f.end - f.start;
    const Options options;
    for (auto _ : state) {
        AnalysisDb db;
        BuildState build(exe, options, db);
        pass_header_values(build, "chain.exe");
        pass_function_records(build, {f});
        pass_indirect_sites(build);
        benchmark::DoNotOptimize(db.indirect_sites.data());
    }
    state.SetItemsProcessed(state.iterations() * sites);
}
BENCHMARK(BM_IndirectSitesSharedChain)
    ->Arg(1 << 10)
    ->Arg(1 << 13)
    ->Arg(1 << 16)
    ->Unit(benchmark::kMillisecond);

void BM_WriteJsonBundle(benchmark::State& state) {
    std::string err;
    std::optional<PS1Executable> exe =
        PS1ExeParser::parse_file(QUILLFER_FIXTURES "/exe/report_tour.exe", err);
    AnalysisDb db;
    {
        StdoutMute mute(true);
        db = build_analysis_db(*exe, "report_tour.exe", Options{}, err);
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("quillfer-json-bench-" + std::to_string(std::random_device{}()));
    for (auto _ : state) {
        if (!write_json_bundle(db, dir, true, err)) state.SkipWithError(err.c_str());
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(db.functions.size()));
}
BENCHMARK(BM_WriteJsonBundle)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
