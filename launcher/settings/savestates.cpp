// Quick-save states: the launcher never reads a state, only its name, its time and its picture.
#include "launcher/settings/savestates.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <system_error>

#include "launcher/collection/collection.h"
#include "launcher/settings/file_time.h"

namespace {

constexpr size_t kMinStateName = 16;          // "state__slot0.pst"
constexpr int kMaxWalkDepth = 2;              // folder/a/b is looked into, folder/a/b/c is not
constexpr uint32_t kThumbMagic = 0x48545350;  // "PSTH"
constexpr uint32_t kMaxThumbSide = 1024;
constexpr size_t kThumbHeaderBytes = 12;

// min_count is what rejects empty text, since all_of is true for an empty range.
bool is_digits(std::string_view text, size_t min_count, size_t max_count) {
    return text.size() >= min_count && text.size() <= max_count &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Has no overflow check: callers first pass the text through is_digits, which allows three digits
// at most, so the value stays at or below 999.
int32_t decimal(std::string_view digits) {
    int32_t value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

uint32_t le32(const uint8_t* p) {
    // Each byte is widened before the shift; p[3] << 24 as a plain int could run into the sign
    // bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

bool parse_state_name(std::string_view name, int32_t& slot, int32_t& disc) {
    if (name.size() < kMinStateName || !name.starts_with("state_") || !name.ends_with(".pst")) return false;
    // Searching from the end finds the real slot mark even when the middle of the name contains
    // "_slot" too. "state_GAME_disc2_slot12.pst" gives slot 12 and disc 2.
    const size_t slot_mark = name.rfind("_slot");
    if (slot_mark == std::string_view::npos) return false;
    const size_t slot_digits = slot_mark + 5;
    const size_t extension = name.size() - 4;
    if (slot_digits > extension) return false;  // "_slot" overlapping ".pst" is no slot mark
    const std::string_view slot_text = name.substr(slot_digits, extension - slot_digits);
    if (!is_digits(slot_text, 1, 3)) return false;
    slot = decimal(slot_text);
    disc = 0;
    const size_t disc_mark = name.find("_disc");
    // A disc mark counts only when it ends before the slot mark. Missing or malformed disc digits,
    // as in "_disc_slot1", do not reject the name; disc just stays 0.
    if (disc_mark != std::string_view::npos && disc_mark < slot_mark && disc_mark + 5 <= slot_mark) {
        const std::string_view disc_text = name.substr(disc_mark + 5, slot_mark - disc_mark - 5);
        if (is_digits(disc_text, 1, 2)) disc = decimal(disc_text);
    }
    return true;
}

std::vector<SaveState> list_save_states(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::vector<SaveState> states;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return states;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
    // Stepping with an error code avoids an exception: a folder that cannot be read ends the walk,
    // and the states found up to then are still returned.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it.depth() >= kMaxWalkDepth) it.disable_recursion_pending();
        const fs::directory_entry& entry = *it;
        std::error_code entry_ec;
        if (!entry.is_regular_file(entry_ec)) continue;
        // a name that is not well-formed UTF-8 cannot be shown or passed on as text, so it names no state
        const std::optional<std::string> name = try_path_to_utf8(entry.path().filename());
        SaveState state;
        if (!name || !parse_state_name(*name, state.slot, state.disc)) continue;
        const uintmax_t size = entry.file_size(entry_ec);
        // An empty file, or one whose size cannot be read, is not listed as a state.
        if (entry_ec || size == 0) continue;
        state.file = entry.path();
        state.thumb = entry.path();
        // Only the path is derived, "x.pst" to "x.thumb". Whether the picture exists shows when
        // load_state_thumb is called.
        state.thumb.replace_extension(".thumb");
        // A state with an unreadable time is still listed, with time 0.
        state.mtime = last_write_seconds(state.file, SecondsRounding::kTowardZero).value_or(0);
        states.push_back(std::move(state));
    }
    // Sorts by disc, then slot. States with equal numbers from different subfolders come in no
    // fixed order, because std::sort is not stable.
    std::sort(states.begin(), states.end(), [](const SaveState& a, const SaveState& b) {
        return a.disc != b.disc ? a.disc < b.disc : a.slot < b.slot;
    });
    return states;
}

// Reads a 12-byte header (magic, width, height) and then four bytes per pixel. The output
// parameters are set only after everything has been read, so on false they keep their old values.
bool load_state_thumb(const std::filesystem::path& thumb, std::vector<uint8_t>& rgba, int32_t& width,
                      int32_t& height) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(thumb, ec)) return false;
    std::ifstream in(thumb, std::ios::binary);
    if (!in) return false;
    uint8_t header[kThumbHeaderBytes];
    in.read(reinterpret_cast<char*>(header), sizeof header);
    if (in.gcount() != static_cast<std::streamsize>(sizeof header) || le32(header) != kThumbMagic)
        return false;
    const uint32_t w = le32(header + 4);
    const uint32_t h = le32(header + 8);
    // Checked before the buffer is allocated: a damaged header can ask for no more than 1024 ×
    // 1024 × 4 bytes, which is 4 MiB.
    if (w == 0 || h == 0 || w > kMaxThumbSide || h > kMaxThumbSide) return false;
    const size_t bytes = static_cast<size_t>(w) * h * 4;
    std::vector<uint8_t> pixels(bytes);
    in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(bytes));
    if (in.gcount() != static_cast<std::streamsize>(bytes)) return false;
    rgba.resize(bytes);
    // Swaps the first and third byte of each pixel and makes it opaque: stored 10 20 30 00 becomes
    // 30 20 10 FF. The fourth stored byte is not used.
    for (size_t i = 0; i < bytes; i += 4) {
        rgba[i] = pixels[i + 2];
        rgba[i + 1] = pixels[i + 1];
        rgba[i + 2] = pixels[i];
        rgba[i + 3] = 0xFF;
    }
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

bool delete_save_state(const SaveState& state) {
    std::error_code ec;
    // The picture may be missing, so its result is ignored and ec is cleared. Only the state file
    // decides the return value, and one that was already gone gives false.
    std::filesystem::remove(state.thumb, ec);
    ec.clear();
    const bool removed = std::filesystem::remove(state.file, ec);
    return removed && !ec;
}
