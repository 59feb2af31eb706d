// Fuzzes function discovery with arbitrary program bytes: the heuristic analysis, both resolvers at
// every jr inside every function found, then the exact entry analysis from roots (and, for some inputs,
// two code regions) that the bytes pick, which must end within its pass limit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "analyze/exe/exact_control_flow.h"
#include "analyze/exe/exact_walk.h"
#include "analyze/exe/function_analysis.h"
#include "analyze/exe/jump_table.h"
#include "analyze/exe/ps1_exe_parser.h"
#include "analyze/platform/stdout_mute.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Quillfer;
    // the phase announcements are not what is tested here
    static const StdoutMute mute(true);
    if (size < 2 || size > 0x10000) return 0;

    PS1Executable exe;
    std::memcpy(exe.header.magic, "PS-X EXE", 8);
    exe.header.t_addr = 0x80010000;
    exe.header.pc0 = exe.header.t_addr;
    // the first byte picks a guard (0..1020 bytes, kept only while it leaves a word) and an odd tail
    const std::uint32_t guard = (data[0] & 0xFFu) * 4;
    exe.code.assign(data + 1, data + size);
    exe.header.t_size = static_cast<std::uint32_t>(exe.code.size());
    exe.analysis_guard_bytes = exe.header.t_size >= guard + 4 ? guard : 0;

    FunctionAnalyzer analyzer(exe);
    analyzer.add_forced_entry(exe.header.t_addr + 2);
    const FunctionAnalysisResult result = analyzer.analyze();
    for (const Function& f : result.functions) {
        for (std::uint32_t a = f.start & ~3u; a < f.end; a += 4) {
            const std::optional<std::uint32_t> w = exe.read_word(a);
            if (!w || exact_classify_cf(a, *w).kind != ExactCfKind::indirect_jump) continue;
            const std::uint32_t reg = (*w >> 21) & 31;
            std::uint32_t value = 0;
            exact_resolve_constant_transfer(exe, f.start, a, reg, value, f.end);
            ExactJumpTable table;
            resolve_exact_bounded_jump_table(exe, f.start, f.end, a, reg, table, nullptr, 0, 0);
        }
    }

    // Roots: the entry point and up to eight offsets read from the last bytes; an odd guard byte splits
    // the text into two regions, with the first root allowed across.
    std::vector<std::uint32_t> roots{exe.header.pc0};
    for (std::size_t i = 1; i <= 8 && 2 * i + 1 < size; ++i) {
        const std::uint32_t offset = data[size - 2 * i] | data[size - 2 * i - 1] << 8;
        roots.push_back(exe.header.t_addr + offset % exe.header.t_size);
    }
    ExactRanges ranges;
    std::set<std::uint32_t> cross;
    if (data[0] & 1) {
        const std::uint32_t middle = exe.header.t_addr + (exe.header.t_size / 2 & ~3u);
        ranges = {{exe.header.t_addr, middle}, {middle, image_end(exe)}};
        cross.insert(roots.back());
    }
    const FunctionAnalysisResult exact = analyzer.analyze_exact_entries(roots, ranges, cross);
    for (const Function& f : exact.functions) {
        if (f.end <= f.start || f.end > image_end(exe)) __builtin_trap();
    }
    return 0;
}
