/*
 * Builds the surroundings that an install run needs and observes the run from outside. A test
 * makes a pack, points the toolchain variables at it, and then makes a collection whose framework
 * script is a copied fixture; the environment set here is shared by the whole process. After a
 * start, waiting works by polling snapshots, and the process check reads /proc, so it works only
 * on Linux.
 */
#include "install_test_helpers.h"

#include <sys/stat.h>

#include <sstream>
#include <thread>

#include "launcher/collection/game_refresh.h"
#include "launcher/platform/environment.h"
#include "tests/launcher/support/scratch.h"

namespace fs = std::filesystem;

namespace install_test {

using test_support::read_file;
using test_support::write_file;

void make_pack(const fs::path& folder, const std::string& version) {
    // The quoted "$@" hands every argument on unsplit, and exec replaces the shell, so the started
    // process is Python itself and no shell stays in between.
    write_file(folder / "python" / "python", "#!/bin/sh\nexec /usr/bin/python3 \"$@\"\n");
    ::chmod((folder / "python" / "python").c_str(), 0755);
    write_file(folder / "bin" / "cmake", "#!/bin/sh\n");
    ::chmod((folder / "bin" / "cmake").c_str(), 0755);
    write_file(folder / "ferrow-toolchain.json",
               "{\n  \"name\": \"cmake-clang-v1\",\n  \"version\": \"" + version + "\"\n}\n");
}

void isolate_toolchain_search(const fs::path& dir, const fs::path& pack) {
    platform::set_env("FERROW_TOOLCHAIN_DIR", pack.string());
    platform::set_env("LOCALAPPDATA", (dir / "localappdata").string());
    platform::set_env("USERPROFILE", (dir / "profile").string());
}

Collection make_collection(const fs::path& root) {
    Collection collection;
    collection.root = root;
    fs::create_directories(root / "corvel-ui");
    fs::create_directories(root / "quillfer");
    fs::copy_file(fs::path(QUILLFER_FIXTURES) / "install" / "fake_framework.py",
                  root / "quillfer" / "quillfer_cli.py", fs::copy_options::overwrite_existing);
    GameEntry game;
    game.id = "g1";
    game.title = "Juego de Prueba";
    game.project_dir = "games/g1";
    game.discs = {"VXMR-10001"};
    game.disc_paths = {(fs::path(QUILLFER_FIXTURES) / "disc" / "vm1.cue").string()};
    write_file(root / "games" / "g1" / "game.toml",
               "[game]\nid = \"g1\"\n\n[controller.mouse_camera]\nenabled = true\n");
    refresh_game(collection, game);
    collection.games.push_back(game);
    return collection;
}

Installer::State wait_finished(const Installer& installer, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    Installer::State state = installer.snapshot();
    // When the time runs out, the state comes back with finished still false, so callers have to
    // check it.
    while (!state.finished && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        state = installer.snapshot();
    }
    return state;
}

std::vector<std::string> read_lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> recorded_runs(const fs::path& record) {
    return read_lines(record);
}

bool process_alive(int id) {
    // The state letter follows the name in brackets, as in "123 (python3) Z 1". A process that is
    // gone has no such file, which reads as empty text.
    const std::string stat = read_file("/proc/" + std::to_string(id) + "/stat");
    return !stat.empty() && stat.find(") Z") == std::string::npos;
}

}  // namespace install_test
