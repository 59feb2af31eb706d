// Import sources: any bytes give saves of 1 to 15 whole blocks, or one message.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "launcher/settings/save_import.h"

// Parses the whole input as an import source and aborts when the result, the saves and the error
// disagree, or when a save breaks its limits.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<CardSave> saves;
    std::string error;
    const bool ok = parse_save_source(std::span<const uint8_t>(data, size), saves, error);
    // Success means saves and no error; failure means an error and no saves.
    if (ok == saves.empty() || ok == !error.empty()) std::abort();
    for (const CardSave& save : saves) {
        if (save.blocks < 1 || save.blocks > 15 ||
            save.data.size() != static_cast<size_t>(save.blocks) * 8192 || save.name.size() > 20 ||
            (save.title.empty() && !save.name.empty()))
            std::abort();
    }
    return 0;
}
