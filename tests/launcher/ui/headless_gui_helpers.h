// A Dear ImGui context without a window: draws one frame of a screen function so that tests can check
// what it records and that its Begin/End and Push/Pop pairs balance (Dear ImGui's asserts end the test
// program otherwise).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <imgui.h>

#include "launcher/install/installer.h"
#include "launcher/ui/action.h"
#include "launcher/ui/model/frame_input.h"

struct UiState;
struct Frame;

// A stretch of mouse positions over which Dear ImGui found the same thing under the mouse: an item
// (a button, a combo, a row) or, between items, a window.
struct HoverSpan {
    ImGuiID item = 0;    // 0 over no item
    std::string window;  // the innermost hovered window's name; a child's is "<parent>/<name>_<hex id>"
    ImVec2 from, to;     // the first and the last position of the stretch

    ImVec2 middle() const { return ImVec2((from.x + to.x) / 2, (from.y + to.y) / 2); }
    bool in_window(const char* name) const { return window.find(name) != std::string::npos; }
};

class HeadlessGui {
public:
    // A context with the launcher's style and the built-in font, display 1180 x 700, 60 frames a second.
    HeadlessGui();
    ~HeadlessGui();
    HeadlessGui(const HeadlessGui&) = delete;
    HeadlessGui& operator=(const HeadlessGui&) = delete;

    // Runs draw between NewFrame and Render.
    void frame(const std::function<void()>& draw);

    // One whole launcher frame (backdrop, root window, header, screen, toast) with this input; the
    // recorded actions are returned, not applied.
    std::vector<Action> draw_frame(UiState& ui, const FrameInput& input = {},
                                   const Installer::State& install = {});

    // One frame in which only `screen` draws, inside a root window like the launcher's.
    std::vector<Action> draw_screen(UiState& ui, void (*screen)(UiState&, Frame&),
                                    const FrameInput& input = {}, const Installer::State& install = {},
                                    bool nav_allowed = true);

    // The display's size for the next frames, in pixels.
    void display(float width, float height);

    // Mouse position and left button for the next frames, in display pixels.
    void mouse(float x, float y, bool down);

    // A left click at x, y over three whole frames (hover, press, release); the actions they recorded.
    std::vector<Action> click(UiState& ui, float x, float y);

    // Moves the mouse (button up) from `from` to `to` in steps of `step` pixels, running `draw` (one
    // frame) at each position, and returns what was under the mouse as stretches, in order; stretches
    // over no window at all are left out.
    std::vector<HoverSpan> hover_line(ImVec2 from, ImVec2 to, const std::function<void()>& draw,
                                      float step = 2);

    // The size of a text in the font the frames use.
    float text_width(const std::string& text);
};

// Fills ui with a loaded collection of n games, each with one verified disc, no covers.
void add_games(UiState& ui, int n);

// Opens the game page of game `game` at `section` over a loaded collection, its settings as ui holds
// them. A ui without games first gets `count` from add_games, with titles that are format traps
// ("Game %s%n vm1") and a program each.
void open_page(UiState& ui, int section = 0, int game = 1, int count = 3);

// The names of the recorded actions' kinds, in order.
std::vector<std::string> action_names(const std::vector<Action>& actions);
