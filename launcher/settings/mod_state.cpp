// mods/state.toml: locating a package's feature block among the file's lines, reading its switch and
// values, and switching the fast-loading and widescreen features in place.
#include "launcher/settings/mod_state.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <system_error>

#include "launcher/collection/collection.h"
#include "launcher/collection/toml_lite.h"
#include "launcher/settings/build_folders.h"
#include "launcher/settings/game_settings.h"

namespace {

// A complete package id, the same for every game, unlike the widescreen one.
constexpr std::string_view kFastLoadingPackage = "psx.enhancement.fast-loading";
// Follows the game's id, so a game "abc" looks for "abc.presentation.widescreen".
constexpr std::string_view kWidescreenSuffix = ".presentation.widescreen";

// The comment goes before the trim, so a line holding only a comment ends up empty and the scan
// skips it.
std::string clean_text(std::string_view line) {
    return tl::trim(tl::strip_comment(line));
}

// key = value of a clean line; false when it has no '='.
bool split_key_line(const std::string& clean, std::string& key, std::string& value) {
    // Splits at the first '=', so a value may contain further ones. Without an '=', key and value
    // keep the previous line's contents, and the caller must not use them.
    const size_t eq = clean.find('=');
    if (eq == std::string::npos) return false;
    key = tl::trim(std::string_view(clean).substr(0, eq));
    value = tl::toml_string(tl::trim(std::string_view(clean).substr(eq + 1)));
    return true;
}

// Zero-based indexes into the unmodified lines, -1 for none. end_line is exclusive: it is the next
// header or the line count, so inserting there adds to the end of the block.
struct BlockBounds {
    int32_t values_line = -1;
    int32_t end_line = -1;
};

// Walks [[feature]] blocks until the end of the first one whose package_id line names the package, and
// hands each key line of that block to on_key(key, index, in_values). With values_apart, lines of the
// values table are passed with in_values set and their package_id lines do not switch blocks.
template <class OnKey>
BlockBounds scan_feature_block(const std::vector<std::string>& lines, std::string_view package_id,
                               bool values_apart, OnKey&& on_key) {
    // For "[[feature]]", package_id, enabled, "[feature.values]", multiplier, "[[feature]]" at
    // indexes 0 to 5, the result is values_line 3 and end_line 5. on_key gets enabled with index 2
    // and multiplier with index 4.
    BlockBounds bounds;
    bool in_feature = false;
    bool in_values = false;
    bool in_target = false;
    std::string key;
    std::string value;
    for (size_t i = 0; i < lines.size(); ++i) {
        const int32_t index = static_cast<int32_t>(i);
        const std::string t = clean_text(lines[i]);
        if (t.empty()) continue;
        // Must come before the general '[' test, which would take this header for the end of the
        // block and lose its values.
        if (t == "[feature.values]") {
            if (in_target) bounds.values_line = index;
            in_values = values_apart;
            continue;
        }
        // Any other header closes the target block, [[package]] included. Outside the target it
        // only decides whether the following keys belong to a feature.
        if (t.front() == '[') {
            if (in_target) {
                bounds.end_line = index;
                return bounds;
            }
            in_feature = t == "[[feature]]";
            in_values = false;
            continue;
        }
        if (!in_feature || !split_key_line(t, key, value)) continue;
        // Keys are reported only once the package_id line has matched, so a block's package_id has
        // to stand above its enabled line.
        if (!in_values && key == "package_id")
            in_target = value == package_id;
        else if (in_target)
            on_key(key, index, in_values);
    }
    // The file ended inside the target block, so the block's end is one past the last line.
    if (in_target) bounds.end_line = static_cast<int32_t>(lines.size());
    return bounds;
}

// Works on the raw line, so callers can pass what a stored index points at. A line without '=' is
// taken whole as the value.
std::string line_value(const std::string& line) {
    const std::string clean = clean_text(line);
    const size_t eq = clean.find('=');
    const std::string_view value =
        eq == std::string::npos ? std::string_view(clean) : std::string_view(clean).substr(eq + 1);
    return tl::toml_string(tl::trim(value));
}

// Base 10 with optional leading blanks and sign; what follows the digits is ignored.
std::optional<int32_t> leading_decimal(std::string_view text) {
    // "8x" gives 8 and " -3" gives -3, while "x8", "-" and the empty text give nothing.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    // The sign is consumed here because from_chars reads no sign into an unsigned type. A second
    // sign then fails as a missing digit.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), magnitude);
    if (ec == std::errc::invalid_argument || end == text.data() + i) return std::nullopt;
    // The negative side reaches one further: 2147483648 is accepted after '-', but only 2147483647
    // without it.
    const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    if (ec == std::errc::result_out_of_range || magnitude > limit) return std::nullopt;
    // Negates in 64 bits, since the magnitude 2147483648 does not fit in int32_t before the sign
    // is applied.
    return negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                    : static_cast<int32_t>(magnitude);
}

// The id serves both as the package_id to match in state.toml and as the folder name checked in
// the project's preloaded packages.
std::string widescreen_package(const GameEntry& game) {
    return game.id + std::string(kWidescreenSuffix);
}

// The block's end as an insertion point. A later package_id line can switch the scan off the block after
// its enabled line was found, leaving no end; new lines then go to the end of the file.
size_t insertion_end(int32_t end_line, const std::vector<std::string>& lines) {
    // An end of -1 is caught before the cast, which would otherwise turn it into a huge index.
    if (end_line < 0 || static_cast<size_t>(end_line) > lines.size()) return lines.size();
    return static_cast<size_t>(end_line);
}

// Moves every line from at onwards down by one, so indexes found earlier go stale there. Callers
// replace lines in place first and insert last. An at equal to the line count appends.
void insert_line(std::vector<std::string>& lines, size_t at, std::string text) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(text));
}

// Takes the place of the whole line, so the old line's indentation and trailing comment go with
// it.
std::string enabled_line(bool enabled) {
    return std::string("enabled = ") + (enabled ? "true" : "false");
}

// The order matters to the scan: package_id comes first so that enabled is reported, and enabled
// stands above "[feature.values]" so that find_mod_feature takes it for the switch and not for a
// value.
void append_block(std::vector<std::string>& lines, std::string_view package_id,
                  std::string_view feature_id_line, bool enabled, const std::string& value_line) {
    // Separates the new block by one blank line, unless the file is empty or already ends in one.
    if (!lines.empty() && !tl::trim(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[[package]]");
    lines.push_back("id = " + tl::quote(package_id));
    lines.push_back("version = \"1.0.0\"");
    lines.emplace_back();
    lines.push_back("[[feature]]");
    lines.push_back("package_id = " + tl::quote(package_id));
    lines.emplace_back(feature_id_line);
    lines.push_back(enabled_line(enabled));
    lines.push_back("[feature.values]");
    lines.push_back(value_line);
}

// Reads the file's lines for an edit. A file that exists but cannot be read is never replaced by a fresh
// one: that would throw away every other package and feature the player has.
bool lines_for_update(const std::filesystem::path& file, std::vector<std::string>& lines) {
    // A folder that could not be created is not reported here; the failure shows when the file is
    // written.
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    if (tl::read_lines(file, lines)) return true;
    if (entry_exists(file)) return false;
    lines = {"format_version = 2"};
    return true;
}

// Finds all indexes in one scan, then replaces existing lines, which moves nothing, and only then
// inserts what is absent. The file is written once, after all edits to the lines are done.
bool update_fast_loading(const std::filesystem::path& file, const ComfortSettings& comfort) {
    std::vector<std::string> lines;
    if (!lines_for_update(file, lines)) return false;
    const std::string value = std::to_string(comfort.fast_loading_multiplier);
    const FeatureLines found = find_mod_feature(lines, kFastLoadingPackage);
    if (found.enabled_line == -1) {
        append_block(lines, kFastLoadingPackage, "id = \"fast-loading\"", comfort.fast_loading,
                     "multiplier = " + value);
        return tl::write_lines(file, lines);
    }
    lines[static_cast<size_t>(found.enabled_line)] = enabled_line(comfort.fast_loading);
    bool replaced = false;
    // Runs through all values without stopping, so repeated multiplier lines all get the new
    // number; the reader uses the last usable one.
    for (const auto& [key, index] : found.values) {
        if (key != "multiplier") continue;
        lines[static_cast<size_t>(index)] = "multiplier = " + value;
        replaced = true;
    }
    if (!replaced) {
        // Holds a meaningless index when there is no values table; the branch below sets it before
        // use.
        size_t values_at = static_cast<size_t>(found.values_line);
        if (found.values_line == -1) {
            // With enabled at index 2 and the next header at 3, "[feature.values]" goes to 3, the
            // multiplier to 4, and the old header moves to 5.
            values_at = insertion_end(found.end_line, lines);
            insert_line(lines, values_at, "[feature.values]");
        }
        insert_line(lines, values_at + 1, "multiplier = " + value);
    }
    return tl::write_lines(file, lines);
}

// Follows the same path as update_fast_loading, except that an existing aspect line is rewritten
// where it stands, on either side of the values header.
bool update_widescreen(const std::filesystem::path& file, const std::string& package_id,
                       const WidescreenSettings& widescreen) {
    std::vector<std::string> lines;
    if (!lines_for_update(file, lines)) return false;
    const std::string aspect = "aspect = " + tl::quote(widescreen.ultrawide ? "21:9" : "16:9");
    const WidescreenLines found = find_widescreen(lines, package_id);
    if (found.enabled_line == -1) {
        append_block(lines, package_id, "id = \"widescreen\"", widescreen.enabled, aspect);
        return tl::write_lines(file, lines);
    }
    lines[static_cast<size_t>(found.enabled_line)] = enabled_line(widescreen.enabled);
    if (found.aspect_line != -1) {
        lines[static_cast<size_t>(found.aspect_line)] = aspect;
    } else if (found.values_line != -1) {
        insert_line(lines, static_cast<size_t>(found.values_line) + 1, aspect);
    } else {
        // The header goes in first and aspect right below it, both ahead of whatever header ended
        // the block.
        const size_t at = insertion_end(found.end_line, lines);
        insert_line(lines, at, "[feature.values]");
        insert_line(lines, at + 1, aspect);
    }
    return tl::write_lines(file, lines);
}

}  // namespace

// Asks for the values table apart, so a value that happens to be named "enabled" is listed among
// the values and does not overwrite the switch's index. Of several switch lines, the last one
// counts.
FeatureLines find_mod_feature(const std::vector<std::string>& lines, std::string_view package_id) {
    FeatureLines found;
    auto on_key = [&](const std::string& key, int32_t index, bool in_values) {
        if (in_values)
            found.values.emplace_back(key, index);
        else if (key == "enabled")
            found.enabled_line = index;
    };
    const BlockBounds bounds = scan_feature_block(lines, package_id, true, on_key);
    found.values_line = bounds.values_line;
    found.end_line = bounds.end_line;
    return found;
}

// Other keys are ignored, and a repeated key leaves the index of its last line.
WidescreenLines find_widescreen(const std::vector<std::string>& lines, std::string_view package_id) {
    WidescreenLines found;
    auto on_key = [&](const std::string& key, int32_t index, bool) {
        if (key == "enabled")
            found.enabled_line = index;
        else if (key == "aspect")
            found.aspect_line = index;
    };
    // no values table apart: the aspect line may stand on either side of "[feature.values]"
    const BlockBounds bounds = scan_feature_block(lines, package_id, false, on_key);
    found.values_line = bounds.values_line;
    found.end_line = bounds.end_line;
    return found;
}

// Shares find_mod_feature with the writer, so reading and saving agree on which lines belong to
// the feature.
bool read_mod_feature(const std::filesystem::path& file, std::string_view package_id, bool& enabled,
                      std::vector<std::pair<std::string, std::string>>& values) {
    std::vector<std::string> lines;
    if (!tl::read_lines(file, lines)) return false;
    const FeatureLines found = find_mod_feature(lines, package_id);
    if (found.enabled_line == -1) return false;
    // Only the exact value "true" switches it on; "True" or "1" reads as off. A trailing comment
    // is stripped before the comparison.
    enabled = line_value(lines[static_cast<size_t>(found.enabled_line)]) == "true";
    values.clear();
    for (const auto& [key, index] : found.values)
        values.emplace_back(key, line_value(lines[static_cast<size_t>(index)]));
    return true;
}

// Without a usable feature block comfort keeps what it held, so the caller's defaults survive. The
// multiplier is held to 2 through 16: 1 becomes 2 and 40 becomes 16, while text without a leading
// number changes nothing.
void read_fast_loading(const std::filesystem::path& folder, ComfortSettings& comfort) {
    bool enabled = false;
    std::vector<std::pair<std::string, std::string>> values;
    if (!read_mod_feature(folder / "mods" / "state.toml", kFastLoadingPackage, enabled, values)) return;
    comfort.fast_loading = enabled;
    for (const auto& [key, text] : values) {
        if (key != "multiplier") continue;
        if (const std::optional<int32_t> number = leading_decimal(text))
            comfort.fast_loading_multiplier = std::clamp<int32_t>(*number, 2, 16);
    }
}

// Availability comes from the project's packages and is set even when state.toml cannot be read.
// The other two fields then keep their incoming values, as each also does when its own line is
// absent.
void read_widescreen(const GameEntry& game, const std::filesystem::path& folder,
                     WidescreenSettings& widescreen) {
    const std::string package_id = widescreen_package(game);
    // an id that is not UTF-8 names no package
    const std::optional<std::filesystem::path> package = try_utf8_to_path(package_id);
    widescreen.available =
        package && entry_exists(game.project / "mods" / "preloaded" / "packages" / *package);
    std::vector<std::string> lines;
    if (!tl::read_lines(folder / "mods" / "state.toml", lines)) return;
    const WidescreenLines found = find_widescreen(lines, package_id);
    // the whole line counts, comment included: "enabled = false # true" reads as on
    if (found.enabled_line != -1)
        widescreen.enabled = lines[static_cast<size_t>(found.enabled_line)].find("true") != std::string::npos;
    // Searches the raw line for the one ratio that means ultrawide; any other aspect text sets it
    // to false.
    if (found.aspect_line != -1)
        widescreen.ultrawide =
            lines[static_cast<size_t>(found.aspect_line)].find("21:9") != std::string::npos;
}

// The package id depends only on the game, so it is built once and used for each build folder's
// file.
bool save_widescreen(const GameEntry& game, const WidescreenSettings& widescreen, std::string& error) {
    const std::string package_id = widescreen_package(game);
    return for_each_build_file(game, "mods/state.toml", error, [&](const std::filesystem::path& file) {
        return update_widescreen(file, package_id, widescreen);
    });
}

// Each file is read and edited on its own, so build folders may differ in their other packages and
// still get the same switch and multiplier.
bool save_fast_loading(const GameEntry& game, const ComfortSettings& comfort, std::string& error) {
    return for_each_build_file(game, "mods/state.toml", error, [&](const std::filesystem::path& file) {
        return update_fast_loading(file, comfort);
    });
}
