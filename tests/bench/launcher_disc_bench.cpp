// Disc probe and disc folder scan costs. The probe of a 700 MB image must cost what a small one costs
// (it reads a few sectors, never the image), and a scan of a folder of 10,000 files must feel instant.
// Bytes read are the process's read() totals from /proc/self/io, so buffering cannot hide any.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "launcher/collection/collection.h"
#include "launcher/collection/disc_folder_scan.h"
#include "launcher/collection/disc_probe.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kLargeImageBytes = 700ull * 1024 * 1024;
constexpr std::size_t kRawSector = 2352;
constexpr std::size_t kMode2DataOffset = 24;

fs::path fixture(const char* name) {
    return fs::path(QUILLFER_FIXTURES) / "disc" / name;
}

uint64_t bytes_read_so_far() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

fs::path scratch_dir(const char* what) {
    fs::path dir = fs::temp_directory_path() / (std::string("launcher_disc_bench-") + what + "-" +
                                                std::to_string(std::random_device()()));
    fs::create_directories(dir);
    return dir;
}

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string cue_for(const fs::path& bin, const char* mode) {
    return "FILE \"" + bin.string() + "\" BINARY\n  TRACK 01 " + mode + "\n    INDEX 01 00:00:00\n";
}

// The MODE2 fixture grown to 700 MB as a sparse file, with SYSTEM.CNF moved to the image's last sector,
// so that a probe that read the image rather than its sectors would show.
fs::path make_large_image(const fs::path& dir) {
    std::ifstream in(fixture("vm2_disc2.bin"), std::ios::binary);
    std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t name_at = image.find("SYSTEM.CNF;1");
    const std::size_t record = name_at - 33;
    const uint32_t last = static_cast<uint32_t>(kLargeImageBytes / kRawSector - 1);
    for (int i = 0; i < 4; ++i) {
        image[record + 2 + i] = static_cast<char>(last >> (8 * i));  // little-endian half
        image[record + 9 - i] = static_cast<char>(last >> (8 * i));  // big-endian half
    }
    const fs::path bin = dir / "large.bin";
    {
        std::ofstream out(bin, std::ios::binary);
        out << image;
        out.seekp(static_cast<std::streamoff>(uint64_t{last} * kRawSector + kMode2DataOffset));
        out << "BOOT = cdrom:\\VXMR_200.02;1\r\n";
    }
    fs::resize_file(bin, kLargeImageBytes);
    write_text(dir / "large.cue", cue_for(bin, "MODE2/2352"));
    return dir / "large.cue";
}

void probe_benchmark(benchmark::State& state, const std::string& cue) {
    uint64_t bytes = 0;
    for (auto _ : state) {
        const uint64_t before = bytes_read_so_far();
        DiscProbe probe = probe_disc(cue);
        bytes += bytes_read_so_far() - before;
        if (!probe.ok) state.SkipWithError(probe.message.c_str());
        benchmark::DoNotOptimize(probe);
    }
    // includes the cue sheet and about 100 bytes of the first /proc sample itself
    state.counters["bytes_read_per_probe"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

void BM_ProbeSmallImage(benchmark::State& state) {
    probe_benchmark(state, fixture("vm2_disc2.cue").string());
    state.counters["image_bytes"] = static_cast<double>(fs::file_size(fixture("vm2_disc2.bin")));
}
BENCHMARK(BM_ProbeSmallImage)->Unit(benchmark::kMicrosecond);

void BM_ProbeLargeImage(benchmark::State& state) {
    const fs::path dir = scratch_dir("large");
    probe_benchmark(state, make_large_image(dir).string());
    state.counters["image_bytes"] = static_cast<double>(kLargeImageBytes);
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_ProbeLargeImage)->Unit(benchmark::kMicrosecond);

// 10,000 files: the collection's four discs (cue sheets naming the fixture images) among 9,996 others.
void BM_ScanFolderOf10000Files(benchmark::State& state) {
    const fs::path dir = scratch_dir("scan");
    for (int i = 0; i < 9996; ++i) {
        std::ostringstream name;
        name << "file" << i << (i % 3 == 0 ? ".bin" : i % 3 == 1 ? ".txt" : ".sav");
        write_text(dir / name.str(), "");
    }
    write_text(dir / "vm1.cue", cue_for(fixture("vm1.bin"), "MODE1/2048"));
    write_text(dir / "vm2_disc1.cue", cue_for(fixture("vm2_disc1.bin"), "MODE1/2352"));
    write_text(dir / "vm2_disc2.cue", cue_for(fixture("vm2_disc2.bin"), "MODE2/2352"));
    write_text(dir / "vm3.cue", cue_for(fixture("vm3.bin"), "MODE2/2352"));

    Collection collection;
    const char* discs[][2] = {{"VXMR-10001", ""}, {"VXMR-20001", "VXMR-20002"}, {"VXMR-30001", ""}};
    for (const auto& game_discs : discs) {
        GameEntry game;
        for (const char* serial : game_discs) {
            if (*serial) game.discs.push_back(serial);
        }
        collection.games.push_back(game);
    }
    for (auto _ : state) {
        const int32_t assigned = assign_discs_from_folder(collection, dir);
        if (assigned != 4) state.SkipWithError("not every disc was assigned");
    }
    state.counters["files"] = 10000;
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_ScanFolderOf10000Files)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
