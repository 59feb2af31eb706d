// The settings sections of the game page that this page draws itself, and the actions that write them.
#pragma once

#include "launcher/ui/action.h"

struct UiState;
struct Frame;

void draw_graphics_section(UiState& ui, Frame& frame);  // "Gráficos"
void draw_screen_section(UiState& ui, Frame& frame);    // "Pantalla"
void draw_audio_section(UiState& ui, Frame& frame);     // "Audio"
void draw_comfort_section(UiState& ui, Frame& frame);   // "Comodidad"
void draw_mouse_section(UiState& ui, Frame& frame);     // "Mouse"

// Each writes the open game's part of ui.page_settings, shared as the section's flag says.
extern const ActionKind kSaveVideoAction;
extern const ActionKind kSaveAudioAction;
extern const ActionKind kSaveComfortAction;
extern const ActionKind kSaveMouseAction;
// The widescreen rows: the open game only, never shared.
extern const ActionKind kSaveWidescreenAction;
