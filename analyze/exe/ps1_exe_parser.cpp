// Loading and checking PS-X EXE images: header fields are read little-endian byte by byte, so the result
// does not depend on the host's byte order or on reinterpreting file bytes as a struct.
#include "analyze/exe/ps1_exe_parser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "analyze/exe/utf8_text.h"

namespace Quillfer {
namespace {

// Turns PS-X EXE bytes into a PS1Executable, or refuses them with a message in err. A file is read
// whole and handed to the buffer path, which reads the header, checks it, copies out the declared
// program bytes, decodes the guard length and validates the finished record. The header checks
// have to come first, because the later address sums and copy sizes rely on the limits they set. A
// loaded program can afterwards be shortened to a configured text size, which changes the header,
// code and guard together.
constexpr std::uint32_t kKseg0Start = 0x80000000;
constexpr std::uint32_t kKseg0Last = 0x9FFFFFFF;
constexpr std::uint32_t kRamEnd = 0x80200000;
constexpr std::uint32_t kRamSize = 0x200000;
constexpr std::uint32_t kPhysicalLast = 0x1FFFFF;
constexpr std::uint32_t kMaxGuardBytes = 4096;
constexpr std::uint32_t kPageSize = 0x1000;
constexpr std::string_view kExeMagic = "PS-X EXE";
constexpr std::string_view kGuardMagic = "QLFRGRD1";

// Returns false in every case, so a bool check can fail in one return statement; the parse
// functions ignore the result and return nullopt themselves.
template <typename... Args>
bool fail(std::string& err, fmt::format_string<Args...> format, Args&&... args) {
    err = fmt::format(format, std::forward<Args>(args)...);
    return false;
}

template <std::size_t N, typename T>
void copy_area(T (&field)[N], std::span<const std::uint8_t> bytes, std::size_t offset) {
    // N counts elements but is used as a byte count, so T must be one byte wide. Nothing here
    // checks the range: the caller must have made sure that offset + N lies inside bytes.
    std::memcpy(field, bytes.data() + offset, N);
}

// A physical RAM address written without the segment bits becomes its KSEG0 address.
void normalise_address(std::uint32_t& value) {
    // Zero stays zero, and a value that already has segment bits is above the limit and is left
    // alone. For example 0x00010000 becomes 0x80010000, while 0x00200000 is unchanged and would
    // later fail the KSEG0 check as a load address.
    if (value >= 1 && value <= kPhysicalLast) value |= kKseg0Start;
}

PS1ExeHeader read_header(std::span<const std::uint8_t> bytes) {
    PS1ExeHeader h;
    copy_area(h.magic, bytes, offsetof(PS1ExeHeader, magic));
    copy_area(h.reserved0, bytes, offsetof(PS1ExeHeader, reserved0));
    // The order here is the order in the file: the loop steps four bytes per entry from pc0, so a
    // swapped or missing entry would put the wrong value in every field it shifts.
    std::uint32_t* const words[] = {&h.pc0,    &h.gp0,    &h.t_addr, &h.t_size, &h.d_addr,  &h.d_size,
                                    &h.b_addr, &h.b_size, &h.s_addr, &h.s_size, &h.saved_sp};
    std::size_t offset = offsetof(PS1ExeHeader, pc0);
    for (std::uint32_t* word : words) {
        *word = read_le32(bytes, offset);
        offset += 4;
    }
    copy_area(h.reserved1, bytes, offsetof(PS1ExeHeader, reserved1));
    copy_area(h.guard_magic, bytes, offsetof(PS1ExeHeader, guard_magic));
    h.guard_count = read_le32(bytes, offsetof(PS1ExeHeader, guard_count));
    copy_area(h.reserved2, bytes, offsetof(PS1ExeHeader, reserved2));

    for (std::uint32_t* word : {&h.pc0, &h.gp0, &h.t_addr, &h.b_addr, &h.s_addr, &h.s_size, &h.saved_sp}) {
        normalise_address(*word);
    }
    return h;
}

bool in_kseg0(std::uint32_t address) {
    return address >= kKseg0Start && address <= kKseg0Last;
}

bool check_magic(const PS1ExeHeader& header, std::string& err) {
    // the magic has no terminating NUL, so it is always formatted with its length; any file's first
    // bytes land here (an ELF header starts 7F 'E' 'L' 'F' 01), so they are escaped for the terminal
    const std::string_view magic(header.magic, sizeof header.magic);
    if (magic == kExeMagic) return true;
    return fail(err, "Invalid magic identifier. Expected 'PS-X EXE', got '{}'", escaped_text(magic));
}

// Every header check after the magic; an entry point outside the loaded range passes with a warning.
bool check_layout(const PS1ExeHeader& h, std::string& err) {
    if (!in_kseg0(h.t_addr)) {
        return fail(err, "Invalid load address 0x{:08X}. Must be in KSEG0 (0x80000000-0x9FFFFFFF)", h.t_addr);
    }
    if (h.t_size == 0) return fail(err, "Invalid file size: 0 bytes");
    // Must stay ahead of the sum below, which relies on this limit to fit in 32 bits.
    if (h.t_size > kRamSize) {
        return fail(err, "Suspicious file size: {} bytes (> 2MB). PS1 only has 2MB RAM", h.t_size);
    }
    // t_addr is at most 0x9FFFFFFF and t_size at most 2 MiB, so the sum fits in 32 bits
    const std::uint32_t end = h.t_addr + h.t_size;
    // An end equal to kRamEnd is allowed because it is exclusive: 0x801FF000 + 0x1000 passes,
    // 0x801FF000 + 0x1800 does not.
    if (end > kRamEnd) {
        return fail(err, "Load region overflows RAM: 0x{:08X}-0x{:08X} (beyond 0x80200000)", h.t_addr, end);
    }
    if (!in_kseg0(h.pc0)) return fail(err, "Invalid entry point 0x{:08X}. Must be in KSEG0", h.pc0);
    // This path fills err yet still returns true, so callers must judge success by the return
    // value and not by whether err is empty.
    if (h.pc0 < h.t_addr || h.pc0 >= end) {
        err = fmt::format(
            "Warning: Entry point 0x{:08X} is outside loaded range [0x{:08X}, 0x{:08X}). "
            "This may indicate overlay-based loading.",
            h.pc0, h.t_addr, end);
    }
    return true;
}

std::string path_text(const std::filesystem::path& path) {
    // In C++20 this yields char8_t text, which is copied into a std::string so that the path can
    // be formatted into a message as UTF-8.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

bool PS1Executable::validate(std::string& err) const {
    if (!PS1ExeParser::validate_header(header, err)) return false;
    // The BSS scan below depends on this match, since it turns an address into an index into code.
    // With t_addr 0x80010000 and b_addr 0x80010800 the scan starts at byte 0x800.
    if (code.size() != header.t_size) {
        return fail(err, "Code data size mismatch: header specifies {} bytes, got {}", header.t_size,
                    code.size());
    }
    const std::uint32_t t_addr = header.t_addr;
    const std::uint32_t t_end = t_addr + header.t_size;
    const std::uint32_t b_addr = header.b_addr;
    // A BSS that starts at or after the end of the program cannot overwrite loaded bytes, so it
    // needs no further check.
    if (header.b_size == 0 || b_addr >= t_end) return true;
    // shown as the true end even when b_addr + b_size does not fit in 32 bits
    const std::uint64_t b_end = std::uint64_t{b_addr} + header.b_size;
    if (b_addr < t_addr) {
        return fail(err, "BSS section [0x{:08X}, 0x{:08X}) begins before code [0x{:08X}, 0x{:08X})", b_addr,
                    b_end, t_addr, t_end);
    }
    // the loader zero-fills from b_addr, so any code byte it would overwrite must already be zero
    const auto first = code.begin() + (b_addr - t_addr);
    if (std::any_of(first, code.end(), [](std::uint8_t byte) { return byte != 0; })) {
        return fail(err, "BSS section [0x{:08X}, 0x{:08X}) overlaps non-zero code/data [0x{:08X}, 0x{:08X})",
                    b_addr, b_end, t_addr, t_end);
    }
    return true;
}

std::optional<PS1Executable> PS1ExeParser::parse_file(const std::filesystem::path& path, std::string& err) {
    // a folder, FIFO or device would open on this system but is not an image
    std::error_code ec;
    // The error_code overload reports a missing or unreadable path as false instead of throwing.
    if (!std::filesystem::is_regular_file(path, ec)) {
        fail(err, "Failed to open file: {}", path_text(path));
        return std::nullopt;
    }
    // Opening at the end lets tellg give the file size; the position must go back to 0 before the
    // read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        fail(err, "Failed to open file: {}", path_text(path));
        return std::nullopt;
    }
    const std::streamoff size = in.tellg();
    if (size < 0) {
        fail(err, "Failed to read file");
        return std::nullopt;
    }
    if (size < kPs1ExeMinimumSize) {
        fail(err, "File too small: {} bytes (minimum 2052 bytes)", size);
        return std::nullopt;
    }
    in.seekg(0);
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::exception&) {  // bad_alloc or length_error for a file larger than memory
        fail(err, "Failed to read file");
        return std::nullopt;
    }
    // A read that gets fewer than size bytes also sets the fail state, so a file that shrank since
    // it was measured is refused.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        fail(err, "Failed to read file");
        return std::nullopt;
    }
    return parse_buffer(bytes, err);
}

std::optional<PS1Executable> PS1ExeParser::parse_buffer(std::span<const std::uint8_t> bytes,
                                                        std::string& err) {
    // Repeated here for callers that pass a buffer directly: read_header does not check its
    // offsets against the buffer length.
    if (bytes.size() < kPs1ExeMinimumSize) {
        fail(err, "Buffer too small: {} bytes (minimum 2052 bytes)", bytes.size());
        return std::nullopt;
    }
    PS1Executable exe;
    exe.header = read_header(bytes);
    if (!validate_header(exe.header, err)) return std::nullopt;

    const std::uint32_t t_size = exe.header.t_size;
    const std::size_t declared = std::size_t{kPs1ExeHeaderSize} + t_size;
    if (bytes.size() < declared) {
        fail(err, "File size mismatch: header specifies {} bytes total (2048 + {}), got {}", declared, t_size,
             bytes.size());
        return std::nullopt;
    }
    // Extra bytes are reported but are no error. A 6144-byte file with t_size 2048 declares 4096
    // bytes, so the last 2048 are ignored.
    if (bytes.size() > declared) {
        fmt::print(stderr,
                   "quillfer: PS-X EXE is {} bytes on disc; header declares {} (2048 + {}). Using the "
                   "header-declared program length and ignoring {} trailing bytes.\n",
                   bytes.size(), declared, t_size, bytes.size() - declared);
    }
    const auto program = bytes.subspan(kPs1ExeHeaderSize, t_size);
    exe.code.assign(program.begin(), program.end());
    exe.analysis_guard_bytes = decode_analysis_guard_bytes(exe.header, t_size);
    // Runs the header checks again and adds the ones that need the code bytes, so an entry point
    // warning is still in err on success.
    if (!exe.validate(err)) return std::nullopt;
    return exe;
}

bool PS1ExeParser::validate_header(const PS1ExeHeader& header, std::string& err) {
    return check_magic(header, err) && check_layout(header, err);
}

std::uint32_t decode_analysis_guard_bytes(const PS1ExeHeader& header, std::uint32_t t_size) {
    const std::string_view magic(header.guard_magic, sizeof header.guard_magic);
    const std::uint32_t count = header.guard_count;
    if (magic != kGuardMagic || count < 1 || count > kMaxGuardBytes || count % 4 != 0) return 0;
    // At least one word must remain in front of the guard: a count of 16 needs a t_size of 20 or
    // more.
    if (t_size < std::uint64_t{count} + 4) return 0;
    return count;
}

bool apply_static_analysis_bound(PS1Executable& exe, std::uint32_t text_size, std::string& err) {
    PS1ExeHeader& h = exe.header;
    const std::uint64_t t_addr = h.t_addr;
    if (text_size == 0) return fail(err, "game.text_size must be nonzero");
    if (text_size % 4 != 0) return fail(err, "game.text_size 0x{:X} is not instruction-aligned", text_size);
    if (t_addr + text_size > kRamEnd)
        return fail(err, "game.text_size 0x{:X} extends past PS1 RAM", text_size);
    // The smaller size is used so that the entry point lies both inside the requested bound and
    // inside bytes the file really holds. An image that loaded with the entry point warning is
    // therefore refused here.
    if (h.pc0 < t_addr || h.pc0 >= t_addr + std::min(text_size, h.t_size)) {
        return fail(err, "game.text_size 0x{:X} excludes entry_pc 0x{:08X}", text_size, h.pc0);
    }
    if (text_size > h.t_size) {
        // the loader's reservation for the program: its size rounded up to whole 4 KiB pages
        const std::uint64_t page_rounded = (std::uint64_t{h.t_size} + kPageSize - 1) / kPageSize * kPageSize;
        // Accepted without changing the image: with t_size 0x1800, a text_size of 0x2000 passes
        // but t_size stays 0x1800, while 0x3000 is refused.
        if (text_size == page_rounded) return true;
        return fail(
            err,
            "game.text_size 0x{:X} exceeds PS-X EXE size 0x{:X} and is not its canonical page-rounded "
            "reservation",
            text_size, h.t_size);
    }
    if (text_size == h.t_size) return true;
    if (text_size % kPageSize != 0) {
        return fail(err, "truncated game.text_size 0x{:X} must be 4 KiB page-aligned", text_size);
    }
    // Ensures that the resize below only shortens code and never pads it with zeros.
    if (exe.code.size() != h.t_size) {
        return fail(err, "cannot apply analysis bound: EXE payload is {} bytes, header is {}",
                    exe.code.size(), h.t_size);
    }
    h.t_size = text_size;
    exe.code.resize(text_size);
    // The guard is measured back from the end of the image, so keeping the old count after the cut
    // would take bytes off the new end that were never part of it.
    exe.analysis_guard_bytes = 0;
    return true;
}

std::uint32_t image_end(const PS1Executable& exe) {
    const std::uint32_t end = exe.header.t_addr + exe.header.t_size;
    // With t_addr 0x80010000, t_size 0x2000 and a guard of 0x10 the result is 0x80011FF0. A guard
    // as large as the program or larger is ignored, so it cannot move the end to or below t_addr.
    return exe.analysis_guard_bytes < exe.header.t_size ? end - exe.analysis_guard_bytes : end;
}

}  // namespace Quillfer
