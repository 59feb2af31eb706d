// Pure rules of the game page: its sections and how LB/RB step through them, the two graphics presets
// and which one the settings match, and the maps between stored values and combo items.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

struct MouseSettings;
struct VideoSettings;

// The page's section titles (Spanish, shown through T), in section order.
inline constexpr std::array<const char*, 7> kSectionNames = {"Gráficos", "Pantalla",  "Audio",   "Controles",
                                                             "Mouse",    "Comodidad", "Partidas"};
inline constexpr int kSectionCount = static_cast<int>(kSectionNames.size());
inline constexpr int kGraphicsSection = 0;
inline constexpr int kControlsSection = 3;
inline constexpr int kSavesSection = 6;

// The section after LB (one back) and then RB (one on), both wrapping; both in one frame leave it where
// it was.
int step_section(int section, bool lb, bool rb);
// The section a page opens at: the asked one when it is a section, else the first one.
int opening_section(int section);

// Where the keyboard frame is on the game page, as far as its keys care.
enum class PageSpot : uint8_t { kElsewhere, kSectionRow, kFirstSectionRow, kPane };
// The keys that do more on the game page than Dear ImGui's own step.
struct PageArrows {
    bool left = false;
    bool right = false;
    bool up = false;
    bool enter = false;
};
// What a key does there besides Dear ImGui's own step (kOwn); kStay cancels that step.
enum class PageStep : uint8_t { kOwn, kToPane, kToSectionRow, kChooseRow, kStay };
// Right on a section row goes to the first control of the content pane; Enter on a row chooses it, as
// Space does; Up on the first row stays there (Dear ImGui's step would go up into the pane); Left from
// a pane control with nothing left of it in the pane (`pane_item_to_left` false) goes back to the
// current section's row.
PageStep page_frame_step(PageSpot at, const PageArrows& keys, bool pane_item_to_left);

enum class VideoPreset { kFaithful, kEnhanced, kCustom };

// Writes the preset's values; the fields it does not name keep theirs.
void apply_preset(VideoSettings& video, VideoPreset preset);
// The preset whose values the settings hold; the renderer and the line strength do not count.
VideoPreset active_preset(const VideoSettings& video);

// The "Resolución interna" item shown for a supersampling value (clamped to 1..4), and back.
int supersampling_item(int supersampling);
int supersampling_from_item(int item);

// The item of a two-item combo that stands for a bool (0 false, 1 true).
int bool_item(bool value);

// The kMouseTargetKeys index of a stored mouse button value; "none" and unknown values give 0.
int mouse_target_item(std::string_view value);
// The mouse camera's default sensitivities and buttons; whether the game has the camera is kept.
void restore_mouse_defaults(MouseSettings& mouse);
// Whether some mouse button holds exactly "l1" (without it the mouse cannot aim).
bool has_aim_button(const MouseSettings& mouse);
