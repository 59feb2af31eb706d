// The game page's "Gráficos" and "Pantalla" sections: both edit the video settings under one share flag;
// "Pantalla" also holds the game's own widescreen rows.
//   actions     the video write (shared) and the widescreen write (this game only)
//   Gráficos    presets, picture, 3D precision, advanced
//   Pantalla    window, widescreen, TV style
#include <string>

#include <imgui.h>

#include "launcher/collection/collection.h"
#include "launcher/collection/i18n.h"
#include "launcher/settings/game_settings.h"
#include "launcher/settings/mod_state.h"
#include "launcher/settings/runtime_settings.h"
#include "launcher/ui/model/page_model.h"
#include "launcher/ui/page_sections.h"
#include "launcher/ui/screen.h"
#include "launcher/ui/theme.h"
#include "launcher/ui/ui_state.h"
#include "launcher/ui/widgets.h"

// ---------------------------------------------------------------- actions

const ActionKind kSaveVideoAction = {"save_video", [](UiState& ui, App&, const Action&) {
                                         // Both sections queue this one action, as they edit the
                                         // same video settings; a save from either writes the
                                         // whole set.
                                         save_shared(ui, kShareVideo,
                                                     [&ui](const GameEntry& game, std::string& e) {
                                                         return save_video(game, ui.page_settings.video, e);
                                                     });
                                     }};

const ActionKind kSaveWidescreenAction = {
    "save_widescreen", [](UiState& ui, App&, const Action&) {
        // The selection may be negative or past the end of the list. Checking as int comes first,
        // since a cast of -1 to size_t would give a huge index.
        if (ui.selected_game < 0 || ui.selected_game >= static_cast<int>(ui.collection.games.size())) return;
        std::string error;
        // Calls the write directly instead of save_shared, which keeps it to the selected game.
        // The outcome is then reported whether it succeeded or failed.
        const bool ok = save_widescreen(ui.collection.games[static_cast<std::size_t>(ui.selected_game)],
                                        ui.page_settings.widescreen, error);
        show_save_result(ui, ok, error);
    }};

namespace {

// One preset button; the active preset's button wears the game's colour. True when clicked.
bool preset_button(const char* text, const char* tooltip, bool active, ImU32 colour, float width) {
    // Push and pop depend on the same flag, which the click does not alter, so ImGui's colour
    // stack stays balanced.
    if (active) ImGui::PushStyleColor(ImGuiCol_Button, colour);
    const bool clicked = ImGui::Button(text, ImVec2(width, 0));
    if (active) ImGui::PopStyleColor();
    // Refers to the last item drawn, so it has to follow the button directly. The "%s" keeps
    // percent signs in a tooltip from being read as a format.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tooltip);
    return clicked;
}

// The "Preset" row; true when a preset was applied.
bool draw_presets(VideoSettings& video, ImU32 colour) {
    const float s = g_ui();
    // Taken before the label moves the cursor; the hint under the buttons is placed from it.
    const float row_x = ImGui::GetCursorPosX();
    // computed before the buttons, so a click shows its effect from the next frame
    const VideoPreset active = active_preset(video);
    row_label(T("Preset"));
    // Two buttons and the gap of 10 between them fill one control's width: at scale 1, a control
    // of 300 would give buttons of 145. The gap here must match the one passed to SameLine.
    const float width = (kControlWidth * s - 10 * s) / 2;
    bool applied = false;
    if (preset_button(T("Fiel (como la PS1)"),
                      T("Resolución original, sin filtros y con efecto de TV de tubo."),
                      active == VideoPreset::kFaithful, colour, width)) {
        // Overwrites settings in place; the return value tells the caller to save them.
        apply_preset(video, VideoPreset::kFaithful);
        applied = true;
    }
    ImGui::SameLine(0, 10 * s);
    if (preset_button(T("Mejorado"), T("4x, bordes y texturas suaves, polígonos sin temblor."),
                      active == VideoPreset::kEnhanced, colour, width)) {
        apply_preset(video, VideoPreset::kEnhanced);
        applied = true;
    }
    // The hint starts a new line at the left edge, so it is moved under the buttons by hand.
    ImGui::SetCursorPosX(row_x + kControlColumn * s);
    // With kCustom neither button is highlighted, and this line tells the player why.
    ImGui::TextDisabled("%s", active == VideoPreset::kCustom ? T("Personalizado: ajustaste opciones a mano.")
                                                             : T("Puedes ajustar cada opción abajo."));
    return applied;
}

}  // namespace

// ---------------------------------------------------------------- Gráficos

void draw_graphics_section(UiState& ui, Frame& frame) {
    VideoSettings& video = ui.page_settings.video;
    draw_share_toggle(ui, frame, kShareVideo, kSaveVideoAction);

    group_heading(T("Estilo"));
    // Presets come before the other controls, which read video afterwards; a click on a preset
    // therefore shows in the controls below within the same frame.
    bool changed = draw_presets(video, theme::palette_for(ui.selected_game).top);

    group_heading(T("Imagen"));
    const char* resolutions[] = {T("1x (nativa, 240p)"), "2x (480p)", "3x (720p)", "4x (960p)"};
    // The combo works with an index while the setting holds a factor, so it is converted both
    // ways: "4x (960p)" is item 3. The setting is assigned only after a choice, so a stored value
    // is not rewritten by merely showing it.
    int resolution = supersampling_item(video.supersampling);
    if (set_combo(T("Resolución interna"),
                  T("Cuántas veces la resolución original de la PS1 se dibuja el 3D. 4x es lo más nítido."),
                  &resolution, resolutions, 4)) {
        video.supersampling = supersampling_from_item(resolution);
        changed = true;
    }
    changed |=
        set_check(T("Suavizado de bordes"), T("Antialiasing de la imagen final."), &video.antialiasing);
    const char* textures[] = {T("Nítido (como en la consola)"), T("Suave (bilineal)")};
    // A two-item combo over a bool: item 0 is sharp and false, item 1 is smooth and true.
    int texture = bool_item(video.texture_bilinear);
    if (set_combo(T("Filtro de texturas"), nullptr, &texture, textures, 2)) {
        video.texture_bilinear = texture == 1;
        changed = true;
    }
    const char* fmv[] = {T("Nítido"), T("Suave (bilineal)"), T("Afilado"), T("Bicúbico")};
    // Here the setting itself is the index, with no conversion. Reordering the texts would change
    // what a stored number means, and the count passed must equal the array's length.
    changed |= set_combo(T("Filtro de videos (FMV)"), T("Cómo se escalan los videos del juego."),
                         &video.fmv_filter, fmv, 4);

    group_heading(T("Precisión 3D"));
    changed |=
        set_check(T("Corrección de geometría"), T("Quita el temblor de los polígonos típico de la PS1."),
                  &video.geometry_correction);
    changed |= set_check(T("Texturas con perspectiva"),
                         T("Las texturas dejan de deformarse al acercarse a la cámara."),
                         &video.perspective_texturing);

    group_heading(T("Avanzado"));
    // The position in this list is what gets stored as the renderer, so the order is fixed. The
    // names are proper names and skip T.
    const char* renderers[] = {"Software", "OpenGL", "Vulkan"};
    changed |= set_combo(T("Renderizador"), T("OpenGL es el probado con los tres juegos."), &video.renderer,
                         renderers, 3);
    changed |= set_check(T("Interpolación de cuadros"),
                         T("Experimental: más fluidez creando cuadros intermedios. Puede causar artefactos."),
                         &video.frame_interpolation);

    // One save for the frame, whether a preset, a combo or a checkbox changed something.
    if (changed) frame.actions.emplace_back(kSaveVideoAction, ui.selected_game);
}

// ---------------------------------------------------------------- Pantalla

void draw_screen_section(UiState& ui, Frame& frame) {
    // The same object the graphics section edits, under the same share flag. Switching sharing
    // here therefore switches it there too, which the text passed to the toggle tells the player.
    VideoSettings& video = ui.page_settings.video;
    draw_share_toggle(
        ui, frame, kShareVideo, kSaveVideoAction,
        T("Ventana y filtros iguales en los tres (va junto con Gráficos). La pantalla ancha es aparte "
          "para cada juego."));

    group_heading(T("Ventana"));
    const char* modes[] = {T("Ventana"), T("Pantalla completa"), T("Pantalla completa exclusiva")};
    // The mode is stored as its index in modes: 0 window, 1 full screen, 2 exclusive full screen.
    bool changed =
        set_combo(T("Modo"), T("Alt+Enter también alterna dentro del juego."), &video.fullscreen, modes, 3);
    changed |= set_slider_int(T("Ancho de la ventana"),
                              T("Solo en modo ventana. El alto sigue la proporción de la imagen."),
                              &video.window_width, 640, 3840, "%d px");

    group_heading(T("Pantalla ancha"));
    WidescreenSettings& wide = ui.page_settings.widescreen;
    // Without the widescreen mod the row keeps its label and shows a notice in place of the
    // controls, so no widescreen save can be queued.
    if (!wide.available) {
        row_label(T("Pantalla ancha"));
        ImGui::TextDisabled("%s", T("Este juego no trae el mod de pantalla ancha."));
    } else {
        // Kept apart from changed so that a widescreen edit does not start the shared video write,
        // nor a video edit the widescreen one. Each has its own action.
        bool wide_changed =
            set_check(T("Pantalla ancha"),
                      T("Muestra más escenario a los lados en vez de estirar la imagen."), &wide.enabled);
        const char* aspects[] = {"16:9", "21:9 (ultrawide)"};
        // Item 0 is 16:9 and item 1 is 21:9, matching ultrawide false and true.
        int aspect = bool_item(wide.ultrawide);
        // Evaluated after the checkbox, so turning widescreen on frees the aspect combo in the
        // same frame. The chosen aspect is kept while widescreen is off.
        ImGui::BeginDisabled(!wide.enabled);
        if (set_combo(T("Proporción"), nullptr, &aspect, aspects, 2)) {
            wide.ultrawide = aspect == 1;
            wide_changed = true;
        }
        // Stands outside the combo's if, since every BeginDisabled needs its end even when nothing
        // was chosen.
        ImGui::EndDisabled();
        // the widescreen package is the game's own: never shared
        if (wide_changed) frame.actions.emplace_back(kSaveWidescreenAction, ui.selected_game);
    }

    group_heading(T("Estilo de TV"));
    const char* filters[] = {T("Ninguno (imagen limpia)"), "CRT", T("Compuesto"), "Trinitron"};
    // As with the video filter, the stored value is the position in filters, 0 being no filter.
    changed |= set_combo(T("Filtro de pantalla"), T("Simula un televisor de la época."), &video.crt_filter,
                         filters, 4);
    changed |= set_check(T("Líneas de escaneo"), nullptr, &video.scanlines);
    // The strength can be edited only while scanlines are on; its value, from 0 to 1, survives
    // turning them off.
    ImGui::BeginDisabled(!video.scanlines);
    changed |= set_slider_float(T("Intensidad de las líneas"), nullptr, &video.scanline_strength, 0.0f, 1.0f);
    ImGui::EndDisabled();

    // Covers the window and TV groups; widescreen edits were queued above with their own action.
    if (changed) frame.actions.emplace_back(kSaveVideoAction, ui.selected_game);
}
