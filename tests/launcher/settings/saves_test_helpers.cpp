// Card images, file times and file contents for the tests of saves and crash reports.
#include "tests/launcher/settings/saves_test_helpers.h"

#include <chrono>
#include <cstring>
#include <string_view>

namespace saves_test {

// The path must be relative: joining an absolute one would discard the fixture folder.
std::filesystem::path fixture(const std::string& relative) {
    return std::filesystem::path(QUILLFER_FIXTURES) / relative;
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& file) {
    const std::string bytes = test_support::read_file(file);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void write_bytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    // The size is passed explicitly, so zero bytes inside the data do not cut the file short.
    test_support::write_file(file,
                             std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void set_write_time(const std::filesystem::path& file, int64_t seconds, int64_t nanoseconds) {
    // Seconds count from the Unix epoch. The file clock may use another epoch, hence the
    // conversion below.
    const std::chrono::sys_time<std::chrono::nanoseconds> when{std::chrono::seconds(seconds) +
                                                               std::chrono::nanoseconds(nanoseconds)};
    std::filesystem::last_write_time(file, std::chrono::file_clock::from_sys(when));
}

// The pointer goes stale if the vector is resized. Frame 2 starts at byte 256.
uint8_t* dir_frame(std::vector<uint8_t>& card, int frame) {
    return card.data() + frame * 128;
}

// Replaces the whole frame. The link is stored as given, one less than the target frame. Numbers
// are little-endian: size 8192 becomes 00 20 00 00. Names are cut at 20 bytes.
void set_dir_frame(std::vector<uint8_t>& card, int frame, uint8_t state, uint32_t size, uint16_t link,
                   const std::string& name) {
    uint8_t* f = dir_frame(card, frame);
    std::memset(f, 0, 128);
    f[0] = state;
    for (int b = 0; b < 4; ++b) f[4 + b] = static_cast<uint8_t>(size >> (8 * b));
    f[8] = static_cast<uint8_t>(link);
    f[9] = static_cast<uint8_t>(link >> 8);
    std::memcpy(f + 10, name.data(), std::min<size_t>(name.size(), 20));
    // Computed last, because the checksum is the XOR of the 127 bytes before it.
    uint8_t sum = 0;
    for (int i = 0; i < 127; ++i) sum ^= f[i];
    f[127] = sum;
}

// With an empty title the block has only the fill and no SC mark. Block 0 would overwrite the
// directory.
void set_block(std::vector<uint8_t>& card, int block, uint8_t fill, const std::string& title) {
    uint8_t* b = card.data() + block * 8192;
    std::memset(b, fill, 8192);
    if (title.empty()) return;
    b[0] = 'S';
    b[1] = 'C';
    std::memset(b + 4, 0, 64);
    std::memcpy(b + 4, title.data(), std::min<size_t>(title.size(), 64));
}

// Both frame bounds are inclusive.
bool directory_checksums_ok(const std::vector<uint8_t>& card, int first_frame, int last_frame) {
    for (int frame = first_frame; frame <= last_frame; ++frame) {
        uint8_t sum = 0;
        for (int i = 0; i < 127; ++i) sum ^= card[frame * 128 + i];
        if (card[frame * 128 + 127] != sum) return false;
    }
    return true;
}

}  // namespace saves_test
