// Memory cards and quick saves: the largest thumbnail, an import source, the card list and one import.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/collection/collection.h"
#include "launcher/settings/memcard_io.h"
#include "launcher/settings/save_import.h"
#include "launcher/settings/savestates.h"

namespace {

// Times four save-related launcher calls: loading a thumbnail, reading an import source, listing a
// game's cards and importing into a new card. Each benchmark prepares its input before the timed
// loop, from bytes it writes itself or from a file under kFixtures. What gets written lands in one
// folder below the system's temporary directory, which stays there between runs, so the setup has
// to cope with files left by an earlier one.
const std::filesystem::path kFixtures = QUILLFER_FIXTURES;

std::filesystem::path scratch(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quillfer-saves-bench";
    std::filesystem::create_directories(dir);
    return dir / name;
}

void BM_LoadLargestThumb(benchmark::State& state) {
    const std::filesystem::path file = scratch("big.thumb");
    {
        // 12 header bytes and then 1024 x 1024 x 4 = 4194304 bytes of pixels, so the file size
        // agrees with the two 1024s (0, 4, 0, 0 in little-endian order) in the header below.
        std::vector<char> bytes(12 + 1024 * 1024 * 4, 7);
        const char header[12] = {'P', 'S', 'T', 'H', 0, 4, 0, 0, 0, 4, 0, 0};
        std::copy(header, header + 12, bytes.begin());
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the first load opens the file.
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<uint8_t> rgba;
    int32_t width = 0;
    int32_t height = 0;
    for (auto _ : state) benchmark::DoNotOptimize(load_state_thumb(file, rgba, width, height));
    // Counts pixel bytes only; the 12 header bytes are left out.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024 * 1024 * 4);
}
BENCHMARK(BM_LoadLargestThumb)->Unit(benchmark::kMillisecond);

void BM_ReadCardSource(benchmark::State& state) {
    std::vector<CardSave> saves;
    std::string error;
    for (auto _ : state)
        benchmark::DoNotOptimize(read_save_source(kFixtures / "cards/header3904.mcd", saves, error));
}
BENCHMARK(BM_ReadCardSource)->Unit(benchmark::kMicrosecond);

void BM_ReadMemoryCards(benchmark::State& state) {
    GameEntry game;
    game.saves_dir = scratch("cards");
    std::filesystem::create_directories(game.saves_dir);
    // Without overwrite_existing, copy_file throws once card1.mcd exists, which is the case from
    // the second call of this function on.
    std::filesystem::copy_file(kFixtures / "cards/raw.mcd", game.saves_dir / "card1.mcd",
                               std::filesystem::copy_options::overwrite_existing);
    for (auto _ : state) benchmark::DoNotOptimize(read_memory_cards(game));
}
BENCHMARK(BM_ReadMemoryCards)->Unit(benchmark::kMicrosecond);

// One import into a missing card: build the blank card, place the save, write through the temporary file.
void BM_ImportIntoNewCard(benchmark::State& state) {
    std::vector<CardSave> saves;
    std::string error;
    read_save_source(kFixtures / "cards/single.mcs", saves, error);
    // Points into saves, so saves must stay alive and unchanged for as long as chosen is used.
    const std::vector<const CardSave*> chosen = {&saves[0]};
    const std::filesystem::path card = scratch("import/card1.mcd");
    std::string report;
    for (auto _ : state) {
        state.PauseTiming();
        // Every pass has to find the card missing, or the second would import into the card the
        // first one wrote. Removing a file that does not exist is no error, which covers the first
        // pass.
        std::filesystem::remove(card);
        state.ResumeTiming();
        benchmark::DoNotOptimize(import_saves(card, chosen, false, report, error));
    }
}
BENCHMARK(BM_ImportIntoNewCard)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
