// The game page's "Audio" and "Comodidad" sections, and the table of the game's own keys.
//   actions     the audio and comfort writes (shared)
//   Audio       volume, sound quality
//   Comodidad   loading, rewind, videos, the in-game keys
#include <string>

#include <imgui.h>

#include "launcher/collection/collection.h"
#include "launcher/collection/i18n.h"
#include "launcher/settings/game_settings.h"
#include "launcher/settings/runtime_settings.h"
#include "launcher/ui/page_sections.h"
#include "launcher/ui/screen.h"
#include "launcher/ui/theme.h"
#include "launcher/ui/ui_state.h"
#include "launcher/ui/widgets.h"

// ---------------------------------------------------------------- actions

const ActionKind kSaveAudioAction = {"save_audio", [](UiState& ui, App&, const Action&) {
                                         // save_shared is given the share flag and a callback that
                                         // writes one game. The callback holds ui by reference and
                                         // reads the audio settings when it runs, so what is
                                         // written is the page's state at that moment, not a copy
                                         // taken when the action was queued.
                                         save_shared(ui, kShareAudio,
                                                     [&ui](const GameEntry& game, std::string& e) {
                                                         return save_audio(game, ui.page_settings.audio, e);
                                                     });
                                     }};

const ActionKind kSaveComfortAction = {
    "save_comfort", [](UiState& ui, App&, const Action&) {
        // Same pattern as the audio write, with its own flag, so sharing comfort settings is
        // independent of sharing audio.
        save_shared(ui, kShareComfort, [&ui](const GameEntry& game, std::string& e) {
            return save_comfort(game, ui.page_settings.comfort, e);
        });
    }};

namespace {

// Key names such as F7 are the same in every language and bypass T; the keypad row contains words
// and sets translated_key. Actions are kept in Spanish and looked up while drawing, so a language
// change shows without rebuilding the table.
struct HotkeyRow {
    const char* key;     // shown as it stands unless translated_key
    const char* action;  // Spanish, through T
    bool translated_key;
};

// The game program's own keys; the table only informs.
constexpr HotkeyRow kHotkeys[] = {
    {"F7", "Guardado rápido: guardar o cargar en cualquier momento", false},
    {"F8", "Rebobinar (si está activado arriba)", false},
    {"F1", "Menú del juego (opciones del runtime)", false},
    {"F9", "Avance rápido: activar / desactivar", false},
    {"Alt+Enter", "Pantalla completa", false},
    {"F6", "Líneas de TV (scanlines)", false},
    {"F3", "Medidor de rendimiento (FPS)", false},
    {"+ / - (teclado numérico)", "Volumen", true},
};

void draw_hotkeys(ImU32 accent) {
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_PadOuterX;
    // When BeginTable returns false no table is open, and EndTable must not be called; hence the
    // return before anything else.
    if (!ImGui::BeginTable("hotkeys", 2, flags)) return;
    // Columns must be set up before the first row. The names are not shown, as no header row is
    // drawn. The key column is fixed and grows with the interface scale; the action column takes
    // the rest.
    ImGui::TableSetupColumn("tecla", ImGuiTableColumnFlags_WidthFixed, 160 * g_ui());
    ImGui::TableSetupColumn("accion", ImGuiTableColumnFlags_WidthStretch);
    for (const HotkeyRow& row : kHotkeys) {
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        text_coloured(ImGui::ColorConvertU32ToFloat4(accent), row.translated_key ? T(row.key) : row.key);
        ImGui::TableSetColumnIndex(1);
        // Drawn without format parsing, so a percent sign in a translation stays plain text.
        ImGui::TextUnformatted(T(row.action));
    }
    ImGui::EndTable();
}

}  // namespace

// ---------------------------------------------------------------- Audio

void draw_audio_section(UiState& ui, Frame& frame) {
    // A reference, so the widgets edit the page's settings in place. The new value shows at once,
    // but it is written only through the action queued at the end.
    AudioSettings& audio = ui.page_settings.audio;
    draw_share_toggle(ui, frame, kShareAudio, kSaveAudioAction);
    // The doubled percent sign prints one: a volume of 80 reads "80 %".
    bool changed = set_slider_int(T("Volumen"), nullptr, &audio.volume, 0, 100, "%d %%");
    // The |= matters: it evaluates the right side even when changed is already true. With || the
    // widget would vanish for the frame in which an earlier one changed.
    changed |= set_check(T("Audio de alta calidad"),
                         T("Interpolación más fina del chip de sonido (SPU). Usa un poco más de CPU."),
                         &audio.spu_hq);
    // One action covers all edits of the frame. It carries the index of the selected game.
    if (changed) frame.actions.emplace_back(kSaveAudioAction, ui.selected_game);
}

// ---------------------------------------------------------------- Comodidad

void draw_comfort_section(UiState& ui, Frame& frame) {
    ComfortSettings& comfort = ui.page_settings.comfort;
    draw_share_toggle(ui, frame, kShareComfort, kSaveComfortAction);

    // The first of three groups: loading and rewind, videos, then the key table.
    text_coloured(theme::kTextMeta, T("Cargas y rebobinar"));
    bool changed =
        set_check(T("Carga rápida"),
                  T("Acelera las pantallas de carga. Es la forma segura: el juego no nota la diferencia, "
                    "solo esperas menos."),
                  &comfort.fast_loading);
    // Read after the checkbox above, so ticking it enables the slider in the same frame. Disabling
    // only blocks input: the multiplier keeps its value and comes back when fast loading is turned
    // on again.
    ImGui::BeginDisabled(!comfort.fast_loading);
    changed |= set_slider_int(T("Velocidad de carga"), T("Cuántas veces más rápido cargan los niveles."),
                              &comfort.fast_loading_multiplier, 2, 16, "x%d");
    // Must run whatever the slider returned, or the rest of the page would stay disabled.
    ImGui::EndDisabled();
    changed |=
        set_check(T("Rebobinar"),
                  T("Guarda los últimos segundos para volver atrás con F8 si te matan. Usa algo más de "
                    "memoria."),
                  &comfort.rewind);

    ImGui::Spacing();
    text_coloured(theme::kTextMeta, T("Videos"));
    changed |= set_check(T("Saltar videos"),
                         T("Salta solos los videos (intros y escenas en video) apenas empiezan. Apagado por "
                           "defecto: actívalo si ya los viste."),
                         &comfort.auto_skip_fmv);
    // Queued before the key table because nothing below this point edits a setting.
    if (changed) frame.actions.emplace_back(kSaveComfortAction, ui.selected_game);

    ImGui::Spacing();
    ImGui::Spacing();
    text_coloured(theme::kTextMeta, T("Teclas dentro del juego"));
    // The keys wear the selected game's accent colour, looked up on each draw so it follows the
    // selection.
    draw_hotkeys(theme::palette_for(ui.selected_game).accent);
    disabled_text_wrapped(
        T("Las partidas de la memory card siguen funcionando igual; el guardado rápido es aparte."));
}
