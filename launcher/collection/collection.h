// The launcher's data model: the collection, its games and their discs, and the conversions between
// UTF-8 text and file-system paths that every other part of the launcher uses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The "same settings in every game" flags: their indexes in Collection::share and kShareKeys.
enum ShareFlag : std::size_t { kShareVideo, kShareAudio, kShareControls, kShareMouse, kShareComfort };

// Names of the flags, in ShareFlag order; a name is the suffix of its flag's key in the state file.
inline constexpr std::array<const char*, 5> kShareKeys = {"video", "audio", "controls", "mouse", "comfort"};
static_assert(kShareKeys.size() == kShareComfort + 1);

// The state of one expected disc, filled from the disc probe on every refresh.
struct DiscStatus {
    std::string expected;  // expected boot serial (copy of the matching GameEntry::discs element)
    std::string path;      // the .cue path that was probed; empty when none is configured
    bool found = false;    // the disc image's track file exists
    bool ok = false;       // a boot serial was read from the disc
    std::string serial;    // the normalised boot serial read from the disc
    std::string message;   // the problem text, already translated; empty when ok
};

// One game of the collection. Text is UTF-8; path fields hold native paths built with utf8_to_path.
struct GameEntry {
    std::string id;
    std::string title;
    std::string region;
    std::string revision;
    int32_t year = 0;
    std::vector<std::string> discs;   // expected boot serials, in disc order
    std::string project_dir;          // as written in collection.toml, relative to Collection::root
    std::filesystem::path build_dir;  // folder of the built program; empty when not built
    std::filesystem::path exe;        // the built program; empty = not installed
    std::filesystem::path saves_dir;
    std::filesystem::path project;
    std::vector<DiscStatus> disc_status;  // one per element of discs
    std::vector<std::string> disc_paths;  // chosen .cue per disc; may be shorter than discs, may hold ""
    int64_t last_played = 0;              // epoch seconds, 0 = never
    int64_t play_seconds = 0;
    int64_t session_start = 0;  // epoch seconds of a launch not yet counted, 0 = none
    int64_t crash_seen = 0;     // crash time of the last report already shown, 0 = none

    // True when there is at least one disc and every one was read with exactly the expected serial.
    bool discs_ok() const;
};

// The loaded collection, owned by the interface; copies are deep (the install worker takes one).
struct Collection {
    std::filesystem::path root;  // folder holding collection.toml, as the search reached it
    std::string name = "Vexmoor Ashcrown";
    std::vector<GameEntry> games;
    std::string lang = "auto";  // "auto", "es" or "en"
    bool check_updates = true;
    bool close_on_play = false;
    std::string discs_dir;  // UTF-8 folder last scanned for disc images
    std::array<bool, kShareKeys.size()> share = {true, true, true, true, true};
};

// UTF-8 text -> native path. Text that is not well-formed UTF-8 (as a strict decoder judges it:
// overlong forms, surrogates, values past U+10FFFF, cut-off sequences) THROWS
// std::filesystem::filesystem_error with std::errc::illegal_byte_sequence and gives no partial path.
// Every caller that converts text from outside (files, dialogs, state) must catch it so the launcher
// never ends on such text.
std::filesystem::path utf8_to_path(std::string_view text);

// Native path -> UTF-8 text, separators as the path holds them. Throws like utf8_to_path when the
// path's native text cannot be encoded as well-formed UTF-8.
std::string path_to_utf8(const std::filesystem::path& path);

// The same two conversions for callers with a fallback of their own: nullopt where those throw.
std::optional<std::filesystem::path> try_utf8_to_path(std::string_view text);
std::optional<std::string> try_path_to_utf8(const std::filesystem::path& path);

// Text from outside as the launcher shows and copies it: each NUL byte and each ill-formed UTF-8 sequence
// (its maximal subpart, one per replacement as decoders count them) becomes '?'. The result is
// well-formed UTF-8 that no C string call cuts short.
std::string displayable_text(std::string_view text);
