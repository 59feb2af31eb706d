// Lists what a game's memory cards hold; owns the card format's reading side and the title conversion.
#include "launcher/settings/memcard_io.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "launcher/collection/collection.h"
#include "launcher/collection/toml_lite.h"
#include "launcher/settings/file_time.h"

namespace {

// Shift-JIS codes that have a plain ASCII reading; a range maps in order onto `first_output` onwards.
struct SjisMapping {
    uint16_t first;
    uint16_t last;
    char first_output;
};
constexpr std::array<SjisMapping, 11> kSjisMappings = {{
    {0x824F, 0x8258, '0'},  // full-width digits
    {0x8260, 0x8279, 'A'},  // full-width capitals
    {0x8281, 0x829A, 'a'},  // full-width small letters
    {0x8140, 0x8140, ' '},  // ideographic space
    {0x8144, 0x8144, '.'},
    {0x8146, 0x8146, ':'},
    {0x815D, 0x815D, '-'},
    {0x815E, 0x815E, '/'},
    {0x8169, 0x8169, '('},
    {0x816A, 0x816A, ')'},
    {0x817C, 0x817C, '-'},
}};

MemoryCard read_card(const std::filesystem::path& file) {
    MemoryCard card;
    card.path = file;
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    if (ec || !std::filesystem::exists(status)) return card;
    card.exists = true;
    card.mtime = last_write_seconds(file, SecondsRounding::kTowardZero).value_or(0);
    // Only the first image counts; a folder, FIFO or device at the path reads as an empty file.
    if (!std::filesystem::is_regular_file(status)) return card;
    const std::string image = tl::read_head(file, kCardBytes);
    list_card_saves({reinterpret_cast<const uint8_t*>(image.data()), image.size()}, card);
    return card;
}

}  // namespace

std::string card_name_at(const uint8_t* p) {
    const uint8_t* end = std::find(p, p + kDirNameBytes, uint8_t{0});
    return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p));
}

std::string sjis_title(const uint8_t* data, uint64_t length) {
    std::string text;
    uint64_t i = 0;
    while (i + 1 < length) {
        const uint16_t code = static_cast<uint16_t>(data[i] << 8 | data[i + 1]);
        if (code == 0) break;
        const auto mapping =
            std::find_if(kSjisMappings.begin(), kSjisMappings.end(),
                         [code](const SjisMapping& m) { return code >= m.first && code <= m.last; });
        if (mapping != kSjisMappings.end()) {
            text += static_cast<char>(mapping->first_output + (code - mapping->first));
            i += 2;
        } else if (data[i] >= 0x20 && data[i] <= 0x7E) {
            text += static_cast<char>(data[i]);
            i += 1;
        } else {
            i += 2;  // any other character, one or two bytes, vanishes with the byte after it
        }
    }
    return tl::trim(text);
}

void list_card_saves(std::span<const uint8_t> image, MemoryCard& card) {
    if (image.size() < kCardBytes) return;
    int used = 0;
    std::vector<SaveEntry> saves;
    for (int i = 1; i <= kSaveBlocks; ++i) {
        const uint8_t* frame = image.data() + i * kFrameBytes;
        const uint8_t state = frame[0];
        if (state == kStateFirst || state == kStateMiddle || state == kStateLast) ++used;
        if (state != kStateFirst) continue;
        SaveEntry save;
        save.name = card_name_at(frame + kDirNameOffset);
        // the size field's top byte is not part of it: a card never holds 16 MiB
        const uint32_t size = frame[4] | frame[5] << 8 | frame[6] << 16;
        save.blocks = static_cast<int32_t>((size + kBlockBytes - 1) / kBlockBytes);
        save.title = sjis_title(image.data() + i * kBlockBytes + kTitleOffset, kTitleBytes);
        if (save.title.empty()) save.title = save.name;
        saves.push_back(std::move(save));
    }
    card.saves = std::move(saves);
    card.free_blocks = kSaveBlocks - used;
}

std::vector<MemoryCard> read_memory_cards(const GameEntry& game) {
    return {read_card(game.saves_dir / "card1.mcd"), read_card(game.saves_dir / "card2.mcd")};
}
