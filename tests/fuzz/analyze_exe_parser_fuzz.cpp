// Fuzzes the PS-X EXE parser with whole file contents, then the operations on a loaded image.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "analyze/exe/ps1_exe_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Quillfer;
    std::string err;
    auto exe = PS1ExeParser::parse_buffer(std::span<const std::uint8_t>(data, size), err);
    if (!exe) return 0;
    PS1ExeParser::validate_header(exe->header, err);
    exe->validate(err);
    // both edges of the code and of the analysable range
    const std::uint32_t starts[] = {exe->header.t_addr - 4, exe->header.t_addr + exe->header.t_size - 8,
                                    image_end(*exe) - 8};
    for (std::uint32_t start : starts) {
        for (std::uint32_t i = 0; i < 16; ++i) exe->read_word(start + i);
    }
    // a configured size taken from the input's last bytes
    std::uint32_t text_size = 0;
    for (std::size_t i = size >= 4 ? size - 4 : 0; i < size; ++i) text_size = text_size << 8 | data[i];
    apply_static_analysis_bound(*exe, text_size, err);
    apply_static_analysis_bound(*exe, exe->header.t_size & ~0xFFFu, err);
    exe->validate(err);
    return 0;
}
