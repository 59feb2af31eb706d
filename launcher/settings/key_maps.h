// The game's controls: the sixteen PS1 pad buttons and their default bindings, keybinds.ini (keyboard)
// and input.ini (gamepad) of each build folder, the launcher's controls marker and config.ini host keys.
#pragma once

#include <array>
#include <filesystem>
#include <string>

struct ControlSettings;
struct GameEntry;

// One PS1 pad button. label, action and short_action are Spanish interface texts (shown through T).
struct PadButton {
    const char* key;  // key in keybinds.ini [player1] and input.ini [mapping]; a mouse target
    const char* label;
    const char* action;
    const char* short_action;  // printed on key caps, one per action; empty for l3 and r3
    const char* default_key;   // keyboard key name, "None" for no key
    const char* default_pad;   // gamepad binding name
};

inline constexpr int kPadButtonCount = 16;

inline constexpr std::array<PadButton, kPadButtonCount> kPadButtons = {{
    {"up", "Arriba", "Avanzar", "Avanzar", "W", "dpup"},
    {"down", "Abajo", "Retroceder", "Atrás", "S", "dpdown"},
    {"left", "Izquierda", "Girar a la izquierda", "Girar izq.", "Left", "dpleft"},
    {"right", "Derecha", "Girar a la derecha", "Girar der.", "Right", "dpright"},
    {"cross", "Cruz (X)", "Saltar / trepar", "Saltar", "Space", "a"},
    {"circle", "Círculo", "Agacharse", "Agachar", "C", "b"},
    {"square", "Cuadrado", "Disparar", "Disparar", "F", "x"},
    {"triangle", "Triángulo", "Acción (usar, abrir, recoger)", "Acción", "E", "y"},
    {"l1", "L1", "Apuntar a mano (mantener)", "Apuntar", "Q", "leftshoulder"},
    {"r1", "R1", "Fijar blanco", "Fijar", "Left Shift", "rightshoulder"},
    {"l2", "L2", "Paso lateral izquierda", "Lateral izq.", "A", "lefttrigger"},
    {"r2", "R2", "Paso lateral derecha", "Lateral der.", "D", "righttrigger"},
    {"l3", "L3", "Sin uso en el juego", "", "None", "leftstick"},
    {"r3", "R3", "Sin uso en el juego", "", "None", "rightstick"},
    {"start", "Start", "Pausa / menú", "Pausa", "Return", "start"},
    {"select", "Select", "Cambiar arma", "Arma", "Tab", "back"},
}};

// Left in a build folder once the launcher's controls were applied there.
inline constexpr const char* kControlsMarker = "launcher_controls.txt";

// The launcher's bindings: every row's default key and default pad binding.
ControlSettings default_controls();

// Fills controls from keybinds.ini and input.ini of folder: one entry per kPadButtons row, a missing or
// empty value taking the row's default.
void read_controls(const std::filesystem::path& folder, ControlSettings& controls);

// Writes the keyboard bindings into keybinds.ini of every build folder, then the gamepad bindings into
// every input.ini. False with a message when the game is not built or a file cannot be written.
bool save_controls(const GameEntry& game, const ControlSettings& controls, std::string& error);

// Adds the host keys Turbo = None and DisplayPerf = F3 to folder/config.ini where they are missing.
bool ensure_host_keymap(const std::filesystem::path& folder);

// The game's build folder holds the controls marker.
bool has_marker(const GameEntry& game);

// Writes the marker into the game's build folder; true when it was written.
bool write_marker(const GameEntry& game);
