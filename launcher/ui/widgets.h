// The row widgets every settings section is built from, the section and group headings, the share
// toggle, and the toast that reports a settings write.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

struct ActionKind;
struct Frame;
struct GameEntry;
struct UiState;

// Where a row's control starts, from the row's left edge, and the control's width (design pixels).
inline constexpr float kControlColumn = 260.0f;
inline constexpr float kControlWidth = 340.0f;

// The label on the left; the cursor then stands at the control's column with the control's width.
void row_label(const char* label);
// A checkbox whose text says on or off; true in the frame it was toggled.
bool set_check(const char* label, const char* help, bool* value);
// A combo box over `items`; true in the frame a different item was chosen.
bool set_combo(const char* label, const char* help, int* index, const char* const items[], int count);
// Sliders clamp to min..max (typed values too) and report a change only when the edit ends.
bool set_slider_int(const char* label, const char* help, int* value, int min, int max, const char* format);
bool set_slider_float(const char* label, const char* help, float* value, float min, float max);

// A heading in `font` and `colour` over a one-pixel rule.
void section_heading(ImFont* font, const char* text, ImU32 colour);
// A smaller heading inside a section.
void group_heading(const char* text);

// Text in `colour` (outside text too: it is never a format).
void text_coloured(const ImVec4& colour, const char* text);
// Text in the style's disabled colour, unwrapped.
void disabled_text(const char* text);
// Text in the style's disabled colour, wrapped at the window's edge.
void disabled_text_wrapped(std::string_view text);

// The width of a text in the current font.
float text_width(std::string_view text);
// The text in the current font cut to max_width, ending with an ellipsis when it was cut.
std::string fit_width(std::string_view text, float max_width);

// The toast after a settings write: the saved notice, or the error text.
void show_save_result(UiState& ui, bool ok, const std::string& error);

// The one way a section writes its settings part: the open game (ui.selected_game), then the other
// installed games when Collection::share[flag] is on; the toast reports the outcome.
void save_shared(UiState& ui, std::size_t flag,
                 const std::function<bool(const GameEntry&, std::string&)>& writer);
// The mouse section's variant: another game is written only when `also` accepts it.
void save_shared(UiState& ui, std::size_t flag,
                 const std::function<bool(const GameEntry&, std::string&)>& writer,
                 const std::function<bool(const GameEntry&)>& also);

// The share toggle "Igual en los 3 juegos" at the top of a section: turning it on writes the state file
// and then records `save` (the section's shared save); turning it off writes the state file only.
void draw_share_toggle(UiState& ui, Frame& frame, std::size_t flag, const ActionKind& save,
                       const char* help = nullptr);
