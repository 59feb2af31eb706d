// The PS-X EXE image (2048-byte header followed by the program bytes loaded at t_addr), its parser and
// checks, the analysis guard trailer and the image end that bounds every scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Quillfer {

inline constexpr std::uint32_t kPs1ExeHeaderSize = 0x800;
// A file must hold the header and at least one instruction word.
inline constexpr std::uint32_t kPs1ExeMinimumSize = kPs1ExeHeaderSize + 4;

// The 2048 header bytes with the fields at their file offsets. The parser fills each field from the
// little-endian file bytes one by one; the unnamed areas are carried unchanged.
struct PS1ExeHeader {
    char magic[8] = {};  // "PS-X EXE"
    std::uint8_t reserved0[8] = {};
    std::uint32_t pc0 = 0;     // entry point
    std::uint32_t gp0 = 0;     // initial $gp
    std::uint32_t t_addr = 0;  // RAM address of the program bytes
    std::uint32_t t_size = 0;  // number of program bytes after the header
    std::uint32_t d_addr = 0;
    std::uint32_t d_size = 0;
    std::uint32_t b_addr = 0;  // zero-filled BSS region
    std::uint32_t b_size = 0;  // 0 = no BSS
    std::uint32_t s_addr = 0;
    std::uint32_t s_size = 0;
    std::uint32_t saved_sp = 0;
    std::uint8_t reserved1[0x7A4] = {};
    char guard_magic[8] = {};       // "QLFRGRD1" marks an analysis guard
    std::uint32_t guard_count = 0;  // trailing program bytes that are not code
    std::uint8_t reserved2[20] = {};
};
static_assert(sizeof(PS1ExeHeader) == kPs1ExeHeaderSize);
static_assert(offsetof(PS1ExeHeader, pc0) == 0x10);
static_assert(offsetof(PS1ExeHeader, saved_sp) == 0x38);
static_assert(offsetof(PS1ExeHeader, guard_magic) == 0x7E0);
static_assert(offsetof(PS1ExeHeader, guard_count) == 0x7E8);

// A loaded image: code[i] lies at RAM address header.t_addr + i.
struct PS1Executable {
    PS1ExeHeader header;
    std::vector<std::uint8_t> code;
    std::uint32_t analysis_guard_bytes = 0;  // 0 when there is no valid guard

    // The little-endian word at a RAM address (any alignment); none when fewer than 4 code bytes lie there.
    std::optional<std::uint32_t> read_word(std::uint32_t address) const;
    // Re-checks header, code size and BSS placement; may succeed leaving the entry-point warning in err.
    bool validate(std::string& err) const;
};

// The little-endian word at bytes[offset]; the caller has checked that four bytes lie there.
inline std::uint32_t read_le32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
           std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

// Inline: every scan of the analysis reads each word through it.
inline std::optional<std::uint32_t> PS1Executable::read_word(std::uint32_t address) const {
    if (address < header.t_addr) return std::nullopt;
    const std::uint64_t offset = address - header.t_addr;
    if (offset >= header.t_size || offset + 4 > code.size()) return std::nullopt;
    return read_le32(code, offset);
}

class PS1ExeParser {
public:
    // Reads the whole file and parses it; a folder, FIFO or device fails as a file that does not open.
    static std::optional<PS1Executable> parse_file(const std::filesystem::path& path, std::string& err);
    // Parses a whole file's content. On success err may hold the entry-point warning. The trailing-bytes
    // notice goes to standard error.
    static std::optional<PS1Executable> parse_buffer(std::span<const std::uint8_t> bytes, std::string& err);
    // Checks a (normalised) header; an entry point outside the loaded range passes with a warning in err.
    static bool validate_header(const PS1ExeHeader& header, std::string& err);
};

// The header's guard count when its trailer is valid for t_size, else 0.
std::uint32_t decode_analysis_guard_bytes(const PS1ExeHeader& header, std::uint32_t t_size);

// Cuts a loaded image to a configured text size (or accepts it unchanged); exe is untouched on failure.
bool apply_static_analysis_bound(PS1Executable& exe, std::uint32_t text_size, std::string& err);

// Exclusive end of the analysable range: t_addr + t_size minus the guard when the guard is smaller than
// t_size. Every scan covers [t_addr, image_end).
std::uint32_t image_end(const PS1Executable& exe);

}  // namespace Quillfer
