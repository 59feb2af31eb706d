// Program entry of the launcher: start-up, the loop, shutdown.
#include <filesystem>

#include "launcher/collection/collection.h"
#include "launcher/install/installer.h"
#include "launcher/platform/file_dialog.h"
#include "launcher/ui/app.h"
#include "launcher/ui/gui_setup.h"
#include "launcher/ui/loop.h"
#include "launcher/ui/startup.h"
#include "launcher/ui/theme.h"
#include "launcher/ui/ui_state.h"
#include "launcher/ui/window.h"

int main() {
    Installer installer;
    UiState ui;
    const std::filesystem::path launcher_dir = try_utf8_to_path(base_path()).value_or(".");
    load_launcher_data(ui, launcher_dir);

    if (!init_sdl()) return 1;
    set_g_ui(display_scale());
    Window window;
    if (!open_window(ui.collection.name, g_ui(), window)) {
        close_window(window);
        return 1;
    }
    init_gui(window, launcher_dir / "fonts", g_ui());
    load_pictures(ui, window);

    {
        platform::FileDialog dialog;
        App app{installer, window.window, &dialog};
        run_loop(ui, app, window);
        installer.cancel();
    }  // an open chooser is closed before the state it would write into goes away

    save_launcher_data(ui);
    shutdown_gui();
    close_window(window);
    return 0;
}
