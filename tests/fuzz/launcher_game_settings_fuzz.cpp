// Bytes as a game's key map and as its mods/state.toml: the key map reader, the feature block finders,
// and the in-place feature update followed by a full settings load must never crash or hang.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/collection/collection.h"
#include "launcher/settings/game_settings.h"
#include "launcher/settings/key_map_ini.h"
#include "launcher/settings/key_maps.h"
#include "launcher/settings/mod_state.h"

namespace {

// Splits one input between three targets: the first byte modulo 3 picks the key map reader, the
// feature finders or the settings update, and the remaining bytes are the text it gets. The
// finders take lines, which split_lines cuts at each newline without keeping it; a newline at the
// very end adds no empty line, so "a\n" gives one line and "\n\n" two empty ones. The settings
// update works on real files in a scratch game folder that is shared by all inputs of the process.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// One built game in a scratch folder, made once per process.
const GameEntry& scratch_game() {
    // A static local, so the folders and the name file are made on the first call only; later
    // inputs replace just mods/state.toml.
    static const GameEntry game = [] {
        GameEntry g;
        g.id = "vm1";
        g.title = "Vexmoor I";
        g.project = std::filesystem::temp_directory_path() / "quillfer-game-settings-fuzz";
        g.build_dir = g.project / "build-release";
        std::filesystem::create_directories(g.build_dir / "mods");
        std::ofstream(g.build_dir / "quillfer_exe_name-psx-runtime.txt") << "vexmoor\n";
        return g;
    }();
    return game;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0: {
            const tl::Doc doc = parse_key_map(text);
            for (const PadButton& button : kPadButtons)
                (void)key_map_value(doc, "player1", button.key, button.default_key);
            break;
        }
        case 1: {
            const std::vector<std::string> lines = split_lines(text);
            (void)find_mod_feature(lines, "psx.enhancement.fast-loading");
            (void)find_widescreen(lines, "vm1.presentation.widescreen");
            break;
        }
        default: {
            const GameEntry& game = scratch_game();
            const std::filesystem::path state = game.build_dir / "mods" / "state.toml";
            // Truncation drops what the previous input left, and the temporary stream closes here,
            // so the saves below find the whole text on disk.
            std::ofstream(state, std::ios::binary | std::ios::trunc) << text;
            std::string error;
            // The lowest bit of the text's own first byte, so a text starting with '[' (0x5B)
            // gives true; an empty text gives false.
            const bool on = size > 1 && (data[1] & 1);
            save_widescreen(game, WidescreenSettings{true, on, !on}, error);
            // Runs on the file as save_widescreen left it, and the load after it reads the outcome
            // of both updates.
            save_fast_loading(game, ComfortSettings{on, 7, false, false}, error);
            (void)load_game_settings(game);
            break;
        }
    }
    return 0;
}
