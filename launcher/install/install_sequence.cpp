// The install run: the steps from the disc check to a game ready to play, each moving the run on or
// ending it through its one failure step.
#include <exception>
#include <string>
#include <system_error>
#include <vector>

#include "launcher/collection/collection.h"
#include "launcher/collection/game_refresh.h"
#include "launcher/collection/i18n.h"
#include "launcher/install/installer.h"
#include "launcher/install/play_prep.h"
#include "launcher/install/project_links.h"
#include "launcher/install/toolchain.h"
#include "launcher/settings/game_settings.h"

namespace fs = std::filesystem;

namespace {

// The program's base name: the title with " Recompiled", every blank (and only the blank) made '_'.
std::string program_base_name(const std::string& title) {
    std::string name = title + " Recompiled";
    for (char& c : name) {
        if (c == ' ') c = '_';
    }
    return name;
}

// "Falló la generación (código 3). Revisa el log." and its compilation twin, both halves translated.
std::string code_failure(const char* translated_opening, int code) {
    return translated_opening + std::to_string(code) + T("). Revisa el log.");
}

}  // namespace

void Installer::run(Collection collection, int index) {
    // Every step reports its own failure; this text is what a path that cannot be turned into text
    // (which throws) ends the run with, so that it ends the way the step it broke in would have.
    std::string broken_step = T("Faltan los discos del juego o no son los correctos.");
    bool built_game = false;
    try {
        GameEntry& game = collection.games.at(static_cast<size_t>(index));
        const fs::path log_file = game.project / "install.log";
        {
            std::lock_guard lock(mutex);
            state.log_path = path_to_utf8(log_file);
        }
        std::error_code ec;
        fs::remove(log_file, ec);

        std::vector<std::string> discs;
        for (const DiscStatus& disc : game.disc_status) discs.push_back(disc.path);
        if (discs.empty() || !game.discs_ok()) return fail(broken_step);

        broken_step = T("No se pudo escribir game.toml en ") + log_text(game.project);
        const fs::path game_toml = game.project / "game.toml";
        if (!write_game_discs(game_toml, discs)) return fail(broken_step);

        broken_step = T("No se pudo enlazar quillfer/ y corvel-ui/ al proyecto del juego.");
        if (!link_framework(collection, game)) return fail(broken_step);

        broken_step = toolchain_download_failure(-1);
        if (!ensure_toolchain()) return fail({});
        if (cancel_requested) return fail({});

        const fs::path script = collection.root / "quillfer" / "quillfer_cli.py";
        set_phase(Generate, 0, T("Generando el código del juego desde tu disco..."));
        const char* generate_failed = T("Falló la generación (código ");
        broken_step = code_failure(generate_failed, -1);
        const int generated = run_process(
            {python_exe.native(), script.native(), "generate", "--project-root", game.project.native(),
             "--config", game_toml.native(), "--disc", discs.front(), "--json-progress"},
            collection.root, Generate);
        if (generated != 0 || cancel_requested) return fail(code_failure(generate_failed, generated));

        const fs::path build_dir = game.project / "build-release";
        set_phase(Compile, 0, T("Compilando (puede tardar varios minutos)..."));
        const char* compile_failed = T("Falló la compilación (código ");
        broken_step = code_failure(compile_failed, -1);
        const int built = run_process(
            {python_exe.native(), script.native(), "rebuild", "--project-root", game.project.native(),
             "--config", game_toml.native(), "--build-dir", build_dir.native(), "--target", "psx-runtime",
             "--exe-basename", program_base_name(game.title), "--disc", discs.front(), "--no-pgo",
             "--json-progress"},
            collection.root, Compile);
        if (built != 0 || cancel_requested) return fail(code_failure(compile_failed, built));

        refresh_game(collection, game);
        if (game.exe.empty()) return fail(T("La compilación terminó pero no encontré el ejecutable."));

        // from here nothing changes the outcome: the game is built
        built_game = true;
        const GameEntry* source = shared_source(collection, game);
        if (source != nullptr) apply_shared_sections(collection, game, *source);
        ensure_launcher_controls(game, collection.share[kShareControls] ? source : nullptr);
        prepare_play(game);
    } catch (const std::exception&) {
        if (!built_game) return fail(broken_step);
    }
    set_phase(Compile, 1, T("Listo para jugar"));
    succeed();
}
