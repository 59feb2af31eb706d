// Test helpers for the disc probe, the game refresh, the state file and the disc folder scan: the
// committed disc fixtures and cue sheets.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace disc_test {

// A file of tests/fixtures/disc (e.g. "vm1.cue", "cases/not_iso.cue").
std::filesystem::path fixture(std::string_view name);

// The UTF-8 text of a path, for the functions that take paths as text.
std::string utf8(const std::filesystem::path& path);

// A cue sheet naming `bin` (written as given) with one data track of the given mode.
std::string cue_text(std::string_view bin, std::string_view mode);

// The boot serials that the committed collection discs carry.
inline constexpr const char* kVm1Serial = "VXMR-10001";
inline constexpr const char* kVm2Disc1Serial = "VXMR-20001";
inline constexpr const char* kVm2Disc2Serial = "VXMR-20002";
inline constexpr const char* kVm3Serial = "VXMR-30001";

}  // namespace disc_test
