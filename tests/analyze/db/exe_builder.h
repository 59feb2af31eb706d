// Test images made in memory: a PS-X EXE header followed by the given instruction words.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "analyze/exe/ps1_exe_parser.h"

namespace exe_builder {

struct ImageSpec {
    std::uint32_t t_addr = 0x80010000;
    std::uint32_t pc0 = 0;  // 0: the load address
    std::uint32_t gp0 = 0;
    std::uint32_t guard = 0;  // trailing bytes marked as not code
};

inline void put32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The file bytes of an image holding `words` at t_addr.
inline std::vector<std::uint8_t> image_bytes(const std::vector<std::uint32_t>& words,
                                             const ImageSpec& spec = {}) {
    std::vector<std::uint8_t> bytes(0x800 + 4 * words.size(), 0);
    std::memcpy(bytes.data(), "PS-X EXE", 8);
    put32(bytes, 0x10, spec.pc0 != 0 ? spec.pc0 : spec.t_addr);
    put32(bytes, 0x14, spec.gp0);
    put32(bytes, 0x18, spec.t_addr);
    put32(bytes, 0x1C, static_cast<std::uint32_t>(4 * words.size()));
    if (spec.guard != 0) {
        std::memcpy(bytes.data() + 0x7E0, "QLFRGRD1", 8);
        put32(bytes, 0x7E8, spec.guard);
    }
    for (std::size_t i = 0; i < words.size(); ++i) put32(bytes, 0x800 + 4 * i, words[i]);
    return bytes;
}

// The parsed image; empty (with the parser's message in err) when it does not load.
inline std::optional<Quillfer::PS1Executable> make_exe(const std::vector<std::uint32_t>& words,
                                                       const ImageSpec& spec = {}) {
    std::string err;
    return Quillfer::PS1ExeParser::parse_buffer(image_bytes(words, spec), err);
}

}  // namespace exe_builder
