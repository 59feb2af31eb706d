// The headless Dear ImGui fixture.
#include "tests/launcher/ui/headless_gui_helpers.h"

#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "launcher/collection/collection.h"
#include "launcher/ui/frame.h"
#include "launcher/ui/theme.h"
#include "launcher/ui/ui_state.h"

// Runs Dear ImGui without a window or renderer: the context gets a fixed size, frame time and font
// by hand, and finished frames are thrown away. draw_frame draws the whole launcher and
// draw_screen a single screen; both return the actions recorded meanwhile. Mouse state is stored
// in the context and takes effect with the next frame, so a click needs several. Everything works
// on the current context and on global theme fonts, so fixtures must not overlap.
HeadlessGui::HeadlessGui() {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;  // keyboard navigation needs a map
    io.DisplaySize = ImVec2(1180, 700);
    io.DeltaTime = 1.0f / 60;
    ImGui::StyleColorsDark();
    theme::apply_style(ImGui::GetStyle(), 1.0f);
    ImFont* font = io.Fonts->AddFontDefault();
    theme::set_fonts({font, font, font, font});
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(1)));
    set_g_ui(1.0f);
}

HeadlessGui::~HeadlessGui() {
    ImGui::DestroyContext();
    // The fonts died with the context's atlas, so the theme must not keep pointers to them.
    theme::set_fonts({});
}

void HeadlessGui::frame(const std::function<void()>& draw) {
    ImGui::NewFrame();
    draw();
    ImGui::Render();
}

std::vector<Action> HeadlessGui::draw_frame(UiState& ui, const FrameInput& input,
                                            const Installer::State& install) {
    std::vector<Action> actions;
    frame([&] {
        Frame f{input, install, ImGui::GetIO().DeltaTime, false, actions};
        ::draw_frame(ui, f);
    });
    return actions;
}

std::vector<Action> HeadlessGui::draw_screen(UiState& ui, void (*screen)(UiState&, Frame&),
                                             const FrameInput& input, const Installer::State& install,
                                             bool nav_allowed) {
    std::vector<Action> actions;
    frame([&] {
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(viewport->Pos);
        ImGui::SetNextWindowSize(viewport->Size);
        // A root window over the whole viewport, since a screen draws into the current window and
        // opens none of its own here.
        ImGui::Begin("##root", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        Frame f{input, install, ImGui::GetIO().DeltaTime, nav_allowed, actions};
        screen(ui, f);
        ImGui::End();
    });
    return actions;
}

void HeadlessGui::display(float width, float height) {
    ImGui::GetIO().DisplaySize = ImVec2(width, height);
}

void HeadlessGui::mouse(float x, float y, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(x, y);
    io.MouseDown[0] = down;
}

std::vector<Action> HeadlessGui::click(UiState& ui, float x, float y) {
    std::vector<Action> all;
    // The first frame lets the item become hovered, and the next two press and release. Actions of
    // all three are returned, so one that fires early shows up too.
    for (const bool down : {false, true, false}) {
        mouse(x, y, down);
        for (Action& a : draw_frame(ui)) all.push_back(std::move(a));
    }
    return all;
}

std::vector<HoverSpan> HeadlessGui::hover_line(ImVec2 from, ImVec2 to, const std::function<void()>& draw,
                                               float step) {
    std::vector<HoverSpan> spans;
    bool over_window = false;  // the previous position was over a window
    const float length = std::hypot(to.x - from.x, to.y - from.y);
    // Rounded down, and the positions are then spread evenly so that the last is exactly `to`: a
    // length of 10 with step 4 gives 2 steps, at 0, 5 and 10. A line shorter than one step is a
    // single position, `from`.
    const int steps = static_cast<int>(length / step);
    for (int i = 0; i <= steps; ++i) {
        const float t = steps == 0 ? 0.0f : static_cast<float>(i) / static_cast<float>(steps);
        const ImVec2 at(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t);
        mouse(at.x, at.y, false);
        draw();
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        // A gap without a window ends a span, so the same item met again after it starts a new
        // one. This also keeps spans.back() from being called on an empty list.
        const bool follows = over_window;
        over_window = g.HoveredWindow != nullptr;
        if (!over_window) continue;
        const std::string window = g.HoveredWindow->Name;
        if (follows && spans.back().item == g.HoveredId && spans.back().window == window)
            spans.back().to = at;
        else
            spans.push_back({g.HoveredId, window, at, at});
    }
    return spans;
}

float HeadlessGui::text_width(const std::string& text) {
    float width = 0;
    // Text can only be measured inside a frame, where a font is current.
    frame([&] { width = ImGui::CalcTextSize(text.c_str()).x; });
    return width;
}

std::vector<std::string> action_names(const std::vector<Action>& actions) {
    std::vector<std::string> names;
    for (const Action& action : actions) names.emplace_back(action.kind->name);
    return names;
}

void add_games(UiState& ui, int n) {
    ui.collection_loaded = true;
    for (int i = 0; i < n; ++i) {
        GameEntry game;
        game.id = "vm" + std::to_string(i + 1);
        game.title = "Game " + std::to_string(i);
        game.region = "NTSC-U";
        game.year = 1998 + i;
        // The number comes first: game 0 gets "VXMR-10001" and game 1 "VXMR-20001".
        game.discs = {"VXMR-" + std::to_string(i + 1) + "0001"};
        DiscStatus disc;
        disc.expected = disc.serial = game.discs[0];
        disc.ok = true;
        game.disc_status = {disc};
        ui.collection.games.push_back(game);
    }
    // One entry per game by index. The size is n, not the length of the list, so the collection
    // should be empty before the call.
    ui.covers.assign(static_cast<std::size_t>(n), Texture{});
    ui.backdrop_alpha.assign(static_cast<std::size_t>(n), 0.0f);
}

void open_page(UiState& ui, int section, int game, int count) {
    // Games already in ui are kept as they are, and count is then ignored.
    if (ui.collection.games.empty()) {
        add_games(ui, count);
        for (GameEntry& entry : ui.collection.games) {
            entry.title = "Game %s%n " + entry.id;  // outside text, never a format
            entry.exe = "/games/" + entry.id + "/build-release/vexmoor";
        }
    }
    ui.collection_loaded = true;
    ui.selected_game = game;
    ui.page_open = true;
    ui.page_section = section;
}
