// The install pipeline's hot paths: the digest of a downloaded archive (about 200 MB once per machine),
// the reading of a child's output lines into the log and progress, and one progress line on its own.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "launcher/install/child_runner.h"
#include "launcher/install/installer.h"
#include "launcher/platform/sha256.h"

namespace fs = std::filesystem;

namespace {

void BM_Sha256File(benchmark::State& state) {
    const fs::path file = fs::temp_directory_path() / "quillfer-bench-sha256.bin";
    const std::string chunk(1 << 20, '\x5a');
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        for (int64_t i = 0; i < state.range(0); ++i)
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    for (auto _ : state) benchmark::DoNotOptimize(platform::sha256_file_hex(file));
    state.SetBytesProcessed(state.iterations() * state.range(0) * static_cast<int64_t>(chunk.size()));
    fs::remove(file);
}
BENCHMARK(BM_Sha256File)->Arg(64)->Unit(benchmark::kMillisecond);

// A child writing progress and plain lines as fast as it can; the runner cuts, reads and logs them.
void BM_ChildOutputLines(benchmark::State& state) {
    const int64_t lines = state.range(0);
    const std::string script =
        "i=0; while [ $i -lt " + std::to_string(lines / 2) +
        " ]; do echo '{\"event\":\"phase\",\"phase\":\"gen\",\"pct\":0.5,\"message\":\"Generando "
        "funciones\"}';"
        " echo 'cc -c src/file.c -o build/file.o'; i=$((i+1)); done";
    Installer installer;
    for (auto _ : state) benchmark::DoNotOptimize(installer.run_process({"/bin/sh", "-c", script}, {}, 1));
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_ChildOutputLines)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ReadOutputLine(benchmark::State& state) {
    const std::string line =
        R"({"event":"phase","phase":"gen","pct":0.5,"message":"Generando funciones 1200/4000"})";
    for (auto _ : state) benchmark::DoNotOptimize(read_output_line(line));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadOutputLine);

}  // namespace

BENCHMARK_MAIN();
