// The saves section (built with the saves issue).
#include "launcher/ui/saves.h"

#include <string>

#include "launcher/ui/ui_state.h"

void take_import_pick(UiState& ui) {
    std::string pick;
    {
        std::lock_guard lock(ui.import_mutex);
        pick.swap(ui.import_pick);
    }
}

void draw_saves_section(UiState&, Frame&) {}
