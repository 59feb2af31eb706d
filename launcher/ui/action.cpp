// The apply step and the actions every screen shares.
#include "launcher/ui/action.h"

#include "launcher/collection/launcher_state.h"
#include "launcher/platform/shell_open.h"
#include "launcher/ui/ui_state.h"

void apply_actions(UiState& ui, App& app, std::vector<Action>& actions) {
    // an action may record no further actions, so the list is stable while it runs
    for (const Action& action : actions) action.kind->apply(ui, app, action);
    actions.clear();
}

const ActionKind kSaveStateAction = {"save_state", [](UiState& ui, App&, const Action&) {
                                         if (ui.collection_loaded) save_state(ui.state_path, ui.collection);
                                     }};

const ActionKind kShellOpenAction = {
    "shell_open", [](UiState&, App&, const Action& action) { platform::open_in_shell(action.text); }};
