// Draw, then act: a screen only records what a click asks for; the loop carries the actions out after
// every screen was drawn and before the frame is rendered. Each screen defines its own kinds of action
// next to its drawing code, so adding one touches no shared file.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct UiState;
struct App;
struct Action;

// One kind of action: a name for tests and the step that carries it out.
struct ActionKind {
    const char* name;
    void (*apply)(UiState& ui, App& app, const Action& action);
};

// One recorded action with its arguments; the kind says which of them it uses.
struct Action {
    Action(const ActionKind& kind, int game = -1, int value = 0, std::string text = {})
        : kind(&kind), game(game), value(value), text(std::move(text)) {}

    const ActionKind* kind;
    int game;          // index into Collection::games, -1 none
    int value;         // a section, a row, a slot...
    std::string text;  // a path, an address...
};

// Carries out the actions in the order they were recorded, then empties the list.
void apply_actions(UiState& ui, App& app, std::vector<Action>& actions);

// Actions every screen may record.
extern const ActionKind kSaveStateAction;  // writes the state file now
extern const ActionKind kShellOpenAction;  // opens `text` (a web address or an absolute path) in the shell
