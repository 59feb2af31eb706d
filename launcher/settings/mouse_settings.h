// The mouse camera sections of game.toml: which values a mouse button may take, how the sections are
// read and how save_mouse writes them into the project and every build folder.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

struct GameEntry;
struct MouseSettings;

// The keys of section "controller.mouse_buttons", in the order of MouseSettings::buttons.
inline constexpr std::array<std::string_view, 5> kMouseButtonKeys = {"left", "right", "middle", "x1", "x2"};

// What a mouse button may be bound to: nothing, or one of the pad buttons that are not directions or
// stick clicks (their kPadButtons keys).
inline constexpr std::array<std::string_view, 11> kMouseTargetKeys = {
    "none", "square", "cross", "circle", "triangle", "l1", "r1", "l2", "r2", "select", "start"};

// Fills mouse from the project's game.toml; what is missing or not allowed keeps its value.
void read_mouse(const std::filesystem::path& project, MouseSettings& mouse);

// Writes the sensitivities, invert_y and the five buttons into the project's game.toml, then into the
// game.toml of every build folder. False with a message on the first failed write or when not built.
bool save_mouse(const GameEntry& game, const MouseSettings& mouse, std::string& error);
