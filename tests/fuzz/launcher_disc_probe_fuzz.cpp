// Fuzzes the disc probe over a mutated track file. The first input byte picks one of three fixed cue
// sheets (plain 2048-byte sectors, raw MODE1, raw MODE2); the rest is written as the .bin beside them.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "launcher/collection/disc_probe.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kModes[] = {"MODE1/2048", "MODE1/2352", "MODE2/2352"};

struct Scratch {
    fs::path dir;
    std::string cues[3];

    Scratch() {
        dir = fs::temp_directory_path() /
              ("launcher_disc_probe_fuzz-" + std::to_string(std::random_device()()));
        fs::create_directories(dir);
        for (int i = 0; i < 3; ++i) {
            const fs::path cue = dir / ("disc" + std::to_string(i) + ".cue");
            std::ofstream(cue) << "FILE \"disc.bin\" BINARY\n  TRACK 01 " << kModes[i]
                               << "\n    INDEX 01 00:00:00\n";
            cues[i] = cue.string();
        }
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch scratch;
    if (size == 0) return 0;
    {
        std::ofstream bin(scratch.dir / "disc.bin", std::ios::binary | std::ios::trunc);
        bin.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    const DiscProbe probe = probe_disc(scratch.cues[data[0] % 3]);
    // what every result promises, whatever the bytes
    if (probe.ok != !probe.serial.empty() || probe.ok == !probe.message.empty() || !probe.found)
        __builtin_trap();
    return 0;
}
