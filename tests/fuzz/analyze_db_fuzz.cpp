// Fuzzes the database build with whole PS-X EXE files: parse, build (options taken from a spare
// header byte), list the image, format the console report and run the widescreen scan with its console
// block. Nothing may crash or run unbounded.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "analyze/db/analysis_db.h"
#include "analyze/db/disassembly.h"
#include "analyze/exe/ps1_exe_parser.h"
#include "analyze/platform/stdout_mute.h"
#include "analyze/report/console_report.h"
#include "analyze/report/widescreen_report.h"
#include "analyze/report/widescreen_scan.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // discovery announces its phases on standard output; libFuzzer reports on standard error
    static auto mute = std::make_unique<StdoutMute>(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Quillfer;
    std::string err;
    auto exe = PS1ExeParser::parse_buffer(std::span<const std::uint8_t>(data, size), err);
    if (!exe) return 0;
    err.clear();

    Analysis::Options options;
    // a spare header byte: the first byte of any image that parses is the 'P' of its magic
    const std::uint8_t flags = size > 0x3C ? data[0x3C] : 0;
    options.collect_refs = (flags & 1) == 0;
    options.resolve_jump_tables = (flags & 2) == 0;
    // seeds from the header's spare bytes: anywhere, inside or outside the image
    for (std::size_t i = 0x40; i + 4 <= 0x50 && i + 4 <= size; i += 4) {
        options.seeds.push_back(
            static_cast<std::uint32_t>(data[i]) | static_cast<std::uint32_t>(data[i + 1]) << 8 |
            static_cast<std::uint32_t>(data[i + 2]) << 16 | static_cast<std::uint32_t>(data[i + 3]) << 24);
    }
    const Analysis::AnalysisDb db = Analysis::build_analysis_db(*exe, "fuzz.exe", options, err);

    for (const Analysis::FunctionRecord& f : db.functions) {
        Analysis::disassemble_range(*exe, f.addr, f.addr + 64, &db);
        db.containing(f.end);
    }
    Analysis::disassemble_range(*exe, exe->header.t_addr - 8, exe->header.t_addr + exe->header.t_size + 8,
                                &db);
    Analysis::report_text(db, 15);

    // discovered immediates, or (flag 4) a width and a height from the header's spare bytes
    Analysis::WsScanOptions ws;
    if ((flags & 4) != 0 && size >= 0x54) {
        ws.w_imms.push_back(static_cast<std::uint32_t>(data[0x50] | data[0x51] << 8));
        ws.h_imms.push_back(static_cast<std::uint32_t>(data[0x52] | data[0x53] << 8));
    }
    const Analysis::WsScanResult result = Analysis::scan_widescreen(*exe, db, ws);
    Analysis::ws_report_text(result, db, 15);
    return 0;
}
