// Listing lines of disassemble_range: address, raw word and an assembler-style instruction text.
#include "analyze/db/disassembly.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "analyze/db/analysis_db.h"
#include "analyze/exe/instruction_fields.h"
#include "analyze/exe/mips_decoder.h"
#include "analyze/exe/ps1_exe_parser.h"
#include "analyze/exe/utf8_text.h"

namespace Quillfer::Analysis {

using namespace Quillfer::mips;

namespace {

using Buffer = fmt::memory_buffer;

// A line goes through a cursor into room set aside in the buffer first: its pieces are a few bytes each,
// and the buffer's own append checked its room and copied through a loop for every piece.
class LineWriter {
public:
    // Room for every fixed part of a line (address, word, mnemonic, three operands); a function name is
    // the only piece of any length, and it asks for its own room.
    static constexpr std::size_t kFixedRoom = 128;

    explicit LineWriter(Buffer& b) : b_(b), n_(b.size()) { room(kFixedRoom); }
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;
    ~LineWriter() { b_.resize(n_); }

    void room(std::size_t more) { b_.resize(n_ + more); }
    void put(char c) { b_.data()[n_++] = c; }
    void put(std::string_view text) {
        std::memcpy(b_.data() + n_, text.data(), text.size());
        n_ += text.size();
    }

private:
    Buffer& b_;
    std::size_t n_;
};

// Operand pieces, appended by hand rather than through format strings: a listing of a whole image
// formats half a million lines, and width and padding handling was most of its cost.
struct Register {
    std::uint8_t index;
};
struct Dec {
    std::int32_t value;
};
struct Hex {  // 0x and a fixed number of upper-case digits
    std::uint32_t value;
    int digits;
};
struct Mem {  // offset(base)
    std::int32_t offset;
    std::uint8_t base;
};

void append_hex_digits(LineWriter& b, std::uint32_t value, int digits) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    char text[8];
    for (int i = digits - 1; i >= 0; --i, value >>= 4) text[i] = kDigits[value & 0xF];
    b.put(std::string_view(text, static_cast<std::size_t>(digits)));
}

void append(LineWriter& b, std::string_view text) {
    b.put(text);
}
// The decoder's register names as views, measured once rather than on every operand.
std::string_view register_text(std::uint8_t index) {
    static const std::array<std::string_view, 32> kNames = [] {
        std::array<std::string_view, 32> names;
        for (std::uint32_t i = 0; i < names.size(); ++i) names[i] = MipsDecoder::register_name(i);
        return names;
    }();
    return kNames[index & 31u];
}

void append(LineWriter& b, Register r) {
    append(b, register_text(r.index));
}
void append(LineWriter& b, Dec d) {
    char text[12];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, d.value);
    b.put(std::string_view(text, static_cast<std::size_t>(end.ptr - text)));
}
void append(LineWriter& b, Hex h) {
    append(b, "0x");
    append_hex_digits(b, h.value, h.digits);
}
void append(LineWriter& b, Mem m) {
    append(b, Dec{m.offset});
    b.put('(');
    append(b, Register{m.base});
    b.put(')');
}

// The mnemonic left-aligned in eight columns (a longer one fills its column), then the operands.
template <typename... Operands>
void emit(LineWriter& b, std::string_view mnemonic, const Operands&... operands) {
    append(b, mnemonic);
    for (std::size_t column = mnemonic.size(); column < 8; ++column) b.put(' ');
    bool first = true;
    ((first ? void() : append(b, ", "), append(b, operands), first = false), ...);
}

// The decoder's names are at most eight letters; a longer one would be cut at the buffer's size.
struct LowerMnemonic {
    char letters[16];
    std::size_t size = 0;

    explicit LowerMnemonic(const DecodedInstruction& d) {
        for (const char* c = MipsDecoder::get_mnemonic(d); *c != '\0' && size < sizeof letters; ++c) {
            letters[size++] = *c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a') : *c;
        }
    }
    std::string_view view() const { return {letters, size}; }
};

void jump_text(LineWriter& b, const DecodedInstruction& d, std::string_view m, const AnalysisDb* db) {
    emit(b, m, Hex{d.jump_target, 8});
    const FunctionRecord* f = db != nullptr ? db->find(d.jump_target) : nullptr;
    if (f == nullptr) return;
    // a name from the symbols file may hold control characters, which must not break the line
    std::string storage;
    const std::string_view name = line_text_view(f->name, storage);
    b.room(name.size() + 3);
    append(b, " <");
    append(b, name);
    b.put('>');
}

void special_text(LineWriter& b, const DecodedInstruction& d, std::string_view m) {
    switch (d.funct) {
        case kSll:
        case kSrl:
        case kSra:
            return emit(b, m, Register{d.rd}, Register{d.rt}, Dec{d.shamt});
        // the variable shifts shift rt by rs; written rd, rs, rt the text would name the wrong value shifted
        case kSllv:
        case kSrlv:
        case kSrav:
            return emit(b, m, Register{d.rd}, Register{d.rt}, Register{d.rs});
        case kJr:
            return emit(b, m, Register{d.rs});
        case kJalr:
            return emit(b, m, Register{d.rd}, Register{d.rs});
        case kSyscall:
        case kBreak:
            return append(b, m);
        case kMfhi:
        case kMflo:
            return emit(b, m, Register{d.rd});
        case kMthi:
        case kMtlo:
            return emit(b, m, Register{d.rs});
        case kMult:
        case kMultu:
        case kDiv:
        case kDivu:
            return emit(b, m, Register{d.rs}, Register{d.rt});
        // Undefined function codes keep the decoder's "special?" with three registers, not ".word".
        default:
            return emit(b, m, Register{d.rd}, Register{d.rs}, Register{d.rt});
    }
}

void append_instruction_text(LineWriter& b, const DecodedInstruction& d, const AnalysisDb* db) {
    if (d.is_nop) return append(b, "nop");
    const LowerMnemonic mnemonic(d);
    const std::string_view m = mnemonic.view();
    switch (d.opcode) {
        case kSpecial:
            return special_text(b, d, m);
        case kRegimm:
            return emit(b, m, Register{d.rs}, Hex{d.branch_target, 8});
        case kJ:
        case kJal:
            return jump_text(b, d, m, db);
        case kBeq:
        case kBne:
            return emit(b, m, Register{d.rs}, Register{d.rt}, Hex{d.branch_target, 8});
        case kBlez:
        case kBgtz:
            return emit(b, m, Register{d.rs}, Hex{d.branch_target, 8});
        case kAddi:
        case kAddiu:
        case kSlti:
        case kSltiu:
            return emit(b, m, Register{d.rt}, Register{d.rs}, Dec{d.simm});
        case kAndi:
        case kOri:
        case kXori:
            return emit(b, m, Register{d.rt}, Register{d.rs}, Hex{d.imm16, 4});
        case kLui:
            return emit(b, m, Register{d.rt}, Hex{d.imm16, 4});
        default:
            break;
    }
    if (d.is_load || d.is_store) return emit(b, m, Register{d.rt}, Mem{d.simm, d.rs});
    if (d.format == InstructionFormat::invalid) return emit(b, ".word", Hex{d.word, 8});
    emit(b, m, Register{d.rd}, Register{d.rs}, Register{d.rt});
}

}  // namespace

std::string instruction_text(const DecodedInstruction& d, const AnalysisDb* db) {
    Buffer text;
    {
        LineWriter line(text);
        append_instruction_text(line, d, db);
    }
    return fmt::to_string(text);
}

bool append_listing_line(fmt::memory_buffer& text, const PS1Executable& exe, std::uint32_t address,
                         const AnalysisDb* db) {
    const std::optional<std::uint32_t> word = exe.read_word(address);
    if (!word) return false;
    LineWriter line(text);
    append_hex_digits(line, address, 8);
    append(line, "  ");
    append_hex_digits(line, *word, 8);
    append(line, "  ");
    append_instruction_text(line, MipsDecoder::decode(*word, address), db);
    return true;
}

std::vector<std::string> disassemble_range(const PS1Executable& exe, std::uint32_t from, std::uint32_t to,
                                           const AnalysisDb* db) {
    std::vector<std::string> lines;
    // unresolved sites each keep a few lines: sizing the list once saves most of their allocations
    const std::uint64_t loaded_end = std::uint64_t{exe.header.t_addr} + exe.code.size();
    if (from >= exe.header.t_addr && from < to && from < loaded_end) {
        lines.reserve(static_cast<std::size_t>((std::min<std::uint64_t>(to, loaded_end) - from + 3) / 4));
    }
    for (std::uint64_t a = from; a < to; a += 4) {
        fmt::memory_buffer line;
        if (!append_listing_line(line, exe, static_cast<std::uint32_t>(a), db)) break;
        lines.push_back(fmt::to_string(line));
    }
    return lines;
}

}  // namespace Quillfer::Analysis
