// Decoding a whole 2 MiB image, the largest program the console can hold: words per second for single
// decodes, for decode_executable (which also writes every record), and for only reading the words, the
// memory-bound floor the decoder is compared with.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "analyze/exe/mips_decoder.h"
#include "analyze/exe/ps1_exe_parser.h"

namespace {

using Quillfer::DecodedInstruction;
using Quillfer::MipsDecoder;
using Quillfer::PS1Executable;

constexpr std::uint32_t kImageBytes = 0x200000;
constexpr std::uint32_t kLoadAddress = 0x80000000;

// Compiled code from the fixture images, repeated to fill the image: the opcode mix of real programs.
std::vector<std::uint8_t> compiled_code() {
    std::vector<std::uint8_t> code;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(QUILLFER_FIXTURES "/exe", ec)) {
        if (entry.path().extension() != ".exe") continue;
        std::string err;
        if (const std::optional<PS1Executable> exe = Quillfer::PS1ExeParser::parse_file(entry.path(), err)) {
            code.insert(code.end(), exe->code.begin(), exe->code.end() - exe->code.size() % 4);
        }
    }
    if (code.empty()) code.assign(4, 0);
    std::vector<std::uint8_t> image;
    image.reserve(kImageBytes);
    while (image.size() < kImageBytes) {
        const std::size_t n = std::min<std::size_t>(code.size(), kImageBytes - image.size());
        image.insert(image.end(), code.begin(), code.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return image;
}

// Uniformly random words: every table row, and no branch the predictor can learn.
std::vector<std::uint8_t> random_code() {
    std::vector<std::uint8_t> image(kImageBytes);
    std::mt19937 rng(12345);
    for (std::uint8_t& byte : image) byte = static_cast<std::uint8_t>(rng());
    return image;
}

PS1Executable image_of(std::vector<std::uint8_t> code) {
    PS1Executable exe;
    exe.header.t_addr = kLoadAddress;
    exe.header.t_size = static_cast<std::uint32_t>(code.size());
    exe.code = std::move(code);
    return exe;
}

std::vector<std::uint32_t> words_of(const std::vector<std::uint8_t>& code) {
    std::vector<std::uint32_t> words(code.size() / 4);
    for (std::size_t i = 0; i < words.size(); ++i) {
        words[i] = std::uint32_t{code[4 * i]} | std::uint32_t{code[4 * i + 1]} << 8 |
                   std::uint32_t{code[4 * i + 2]} << 16 | std::uint32_t{code[4 * i + 3]} << 24;
    }
    return words;
}

void report(benchmark::State& state, std::size_t words) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * words));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * words * 4));
    state.counters["words/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * words), benchmark::Counter::kIsRate);
}

// The floor: read every word and fold it, as any pass over the image must.
void read_only(benchmark::State& state, const std::vector<std::uint32_t>& words) {
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (std::uint32_t w : words) sum += w;
        benchmark::DoNotOptimize(sum);
    }
    report(state, words.size());
}

// decode on every word, keeping a little of each record so that no field can be dropped.
void decode_words(benchmark::State& state, const std::vector<std::uint32_t>& words) {
    for (auto _ : state) {
        std::uint32_t address = kLoadAddress;
        std::uint32_t sum = 0;
        for (std::uint32_t w : words) {
            const DecodedInstruction d = MipsDecoder::decode(w, address);
            sum += d.branch_target + d.jump_target + static_cast<std::uint32_t>(d.format) + d.is_load +
                   static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(d.mnemonic));
            address += 4;
        }
        benchmark::DoNotOptimize(sum);
    }
    report(state, words.size());
}

void decode_executable(benchmark::State& state, const PS1Executable& exe) {
    for (auto _ : state) {
        std::vector<DecodedInstruction> decoded = MipsDecoder::decode_executable(exe);
        benchmark::DoNotOptimize(decoded.data());
        benchmark::ClobberMemory();
    }
    report(state, exe.code.size() / 4);
}

const PS1Executable& compiled_image() {
    static const PS1Executable exe = image_of(compiled_code());
    return exe;
}
const PS1Executable& random_image() {
    static const PS1Executable exe = image_of(random_code());
    return exe;
}

void BM_ReadWords_Compiled(benchmark::State& state) {
    static const std::vector<std::uint32_t> words = words_of(compiled_image().code);
    read_only(state, words);
}
void BM_Decode_Compiled(benchmark::State& state) {
    static const std::vector<std::uint32_t> words = words_of(compiled_image().code);
    decode_words(state, words);
}
void BM_Decode_Random(benchmark::State& state) {
    static const std::vector<std::uint32_t> words = words_of(random_image().code);
    decode_words(state, words);
}
void BM_DecodeExecutable_Compiled(benchmark::State& state) {
    decode_executable(state, compiled_image());
}
void BM_DecodeExecutable_Random(benchmark::State& state) {
    decode_executable(state, random_image());
}

BENCHMARK(BM_ReadWords_Compiled);
BENCHMARK(BM_Decode_Compiled);
BENCHMARK(BM_Decode_Random);
BENCHMARK(BM_DecodeExecutable_Compiled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeExecutable_Random)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
