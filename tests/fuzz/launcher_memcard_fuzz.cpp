// The card reader and the title conversion: any bytes give at most 15 saves and plain ASCII titles.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "launcher/settings/memcard_io.h"

namespace {

bool is_plain(const std::string& text) {
    for (char c : text) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryCard card;
    list_card_saves(std::span<const uint8_t>(data, size), card);
    if (card.free_blocks < 0 || card.free_blocks > 15 || card.saves.size() > 15u - card.free_blocks)
        std::abort();
    for (const SaveEntry& save : card.saves) {
        if (save.name.size() > 20 || save.blocks < 0 || save.blocks > 2048) std::abort();
    }
    if (!is_plain(sjis_title(data, size))) std::abort();
    return 0;
}
