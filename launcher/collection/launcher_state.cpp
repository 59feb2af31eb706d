// collection_state.ini and play-session accounting.
#include "launcher/collection/launcher_state.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/collection/collection.h"
#include "launcher/collection/toml_lite.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kHeader = "# Estado del launcher de la colección (local, no va al repo)";
constexpr std::size_t kMaxDiscKeys = 8;
constexpr int64_t kMaxCreditedRun = 86399;     // a run of a day or more is no credible session
constexpr int64_t kSessionGiveUp = 2 * 86400;  // an open session older than this is dropped
constexpr std::size_t kReportHead = 4096;
constexpr std::string_view kTimestampKey = "\"timestamp\": \"";
constexpr std::size_t kTimestampChars = 20;

// The per-game times: "<id><suffix> = <seconds>", in the order they are written. A session or crash
// time that is not positive means "none" and is left out of the file.
struct TimeKey {
    std::string_view suffix;
    int64_t GameEntry::*field;
    bool always_written;
};
constexpr TimeKey kTimeKeys[] = {{".last_played", &GameEntry::last_played, true},
                                 {".play_seconds", &GameEntry::play_seconds, true},
                                 {".session_start", &GameEntry::session_start, false},
                                 {".crash_seen", &GameEntry::crash_seen, false}};

std::string line(std::string_view key, std::string_view value) {
    return std::string(key) + " = " + std::string(value);
}

const char* flag(bool on) {
    return on ? "1" : "0";
}

// Base-10 int64 at the start of the text (optional sign, digits, anything after ignored); false when the
// text does not begin so or the number does not fit.
bool parse_int64(std::string_view text, int64_t& out) {
    if (text.size() > 1 && text[0] == '+' && text[1] >= '0' && text[1] <= '9') text.remove_prefix(1);
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data()) return false;
    out = value;
    return true;
}

// The disc number that starts the text; 0 when it has no digits. Large numbers stop growing: only
// 1 to 8 are used.
std::size_t disc_number(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        n = n * 10 + static_cast<std::size_t>(c - '0');
        if (n > kMaxDiscKeys) return 0;
    }
    return n;
}

constexpr std::string_view kDisc = ".disc";

// The time key of the game that `key` names, or null when it names none of its times.
const TimeKey* time_key(std::string_view id, std::string_view key) {
    if (key.size() <= id.size() || !key.starts_with(id)) return nullptr;
    for (const TimeKey& t : kTimeKeys) {
        if (key.substr(id.size()) == t.suffix) return &t;
    }
    return nullptr;
}

// Whether `key` names a disc of the game: "<id>.disc" and something after it.
bool is_disc_key(std::string_view id, std::string_view key) {
    return key.size() > id.size() + kDisc.size() && key.starts_with(id) &&
           key.substr(id.size()).starts_with(kDisc);
}

// Whether `key` is one of the lines a game with the suffixes above could own, for some id.
bool is_any_game_key(std::string_view key) {
    for (const TimeKey& t : kTimeKeys) {
        if (key.ends_with(t.suffix)) return true;
    }
    const std::size_t disc = key.rfind(kDisc);
    return disc != std::string_view::npos && disc + kDisc.size() < key.size();
}

// Whether the line of `key` belongs to the game: its reading takes the line, so its writing replaces it.
bool owns_key(const GameEntry& game, std::string_view key) {
    return time_key(game.id, key) != nullptr || is_disc_key(game.id, key);
}

bool is_launcher_key(std::string_view key) {
    for (const char* name :
         {"launcher.close_on_play", "launcher.lang", "launcher.check_updates", "launcher.discs_dir"}) {
        if (key == name) return true;
    }
    for (const char* name : kShareKeys) {
        if (key == std::string("share.") + name) return true;
    }
    return false;
}

// The old file's lines of games the collection does not hold, as they stand. A collection.toml cut
// short or mistyped loads fewer games; their play history must outlive it. A key that starts with '.'
// names no game at all.
std::vector<std::string> other_games_lines(const fs::path& path, const Collection& collection) {
    std::vector<std::string> lines;
    if (!tl::read_lines(path, lines)) return {};
    std::erase_if(lines, [&](const std::string& text) {
        const std::size_t eq = text.find('=');
        if (eq == std::string::npos) return true;
        const std::string key = tl::trim(std::string_view(text).substr(0, eq));
        if (key.empty() || key.front() == '.' || is_launcher_key(key) || !is_any_game_key(key)) return true;
        return std::any_of(collection.games.begin(), collection.games.end(),
                           [&](const GameEntry& game) { return owns_key(game, key); });
    });
    return lines;
}

void apply_game_key(GameEntry& game, std::string_view key, const std::string& value) {
    const std::string& id = game.id;
    if (const TimeKey* t = time_key(id, key)) {
        parse_int64(value, game.*t->field);
        return;
    }
    if (is_disc_key(id, key)) {
        const std::size_t n = disc_number(key.substr(id.size() + kDisc.size()));
        if (n < 1 || n > kMaxDiscKeys) return;
        if (game.disc_paths.size() < n) game.disc_paths.resize(n);
        game.disc_paths[n - 1] = value;
    }
}

void apply_key(Collection& collection, std::string_view key, const std::string& value) {
    if (key == "launcher.lang") {
        if (value == "auto" || value == "es" || value == "en") collection.lang = value;
    } else if (key == "launcher.discs_dir") {
        collection.discs_dir = value;
    } else if (key == "launcher.close_on_play") {
        collection.close_on_play = value == "1";
    } else if (key == "launcher.check_updates") {
        collection.check_updates = value != "0";
    }
    for (std::size_t i = 0; i < kShareKeys.size(); ++i) {
        if (key == std::string("share.") + kShareKeys[i]) collection.share[i] = value == "1";
    }
    for (GameEntry& game : collection.games) apply_game_key(game, key, value);
}

// Proleptic Gregorian date to days since 1970-01-01, counting years from March in 400-year eras.
int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
    const int64_t y = month <= 2 ? year - 1 : year;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t year_of_era = y - era * 400;
    const int64_t day_of_year = (153 * (month <= 2 ? month + 9 : month - 3) + 2) / 5 + day - 1;
    const int64_t day_of_era = 365 * year_of_era + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

// Reads "%d-%d-%dT%d:%d:%d" as scanf would (blanks before each number skipped, optional sign); each
// number saturates at the 32-bit range. Returns how many numbers were read.
int scan_time_fields(std::string_view text, int64_t (&fields)[6]) {
    constexpr char kSeparators[] = {'-', '-', 'T', ':', ':'};
    std::size_t i = 0;
    for (int f = 0; f < 6; ++f) {
        if (f > 0) {
            if (i >= text.size() || text[i] != kSeparators[f - 1]) return f;
            ++i;
        }
        while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        const std::size_t start = i;
        int64_t value = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            if (value <= INT32_MAX) value = value * 10 + (text[i] - '0');
        }
        if (i == start) return f;
        value = negative ? -value : value;
        fields[f] = value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : value);
    }
    return 6;
}

}  // namespace

void load_state(const fs::path& path, Collection& collection) {
    std::vector<std::string> lines;
    if (!tl::read_lines(path, lines)) return;
    for (const std::string& text : lines) {
        const std::size_t eq = text.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = tl::trim(std::string_view(text).substr(0, eq));
        const std::string value = tl::trim(std::string_view(text).substr(eq + 1));
        apply_key(collection, key, value);
    }
}

void save_state(const fs::path& path, const Collection& collection) {
    std::vector<std::string> lines;
    lines.emplace_back(kHeader);
    lines.push_back(line("launcher.close_on_play", flag(collection.close_on_play)));
    lines.push_back(line("launcher.lang", collection.lang));
    lines.push_back(line("launcher.check_updates", flag(collection.check_updates)));
    if (!collection.discs_dir.empty()) lines.push_back(line("launcher.discs_dir", collection.discs_dir));
    for (std::size_t i = 0; i < kShareKeys.size(); ++i) {
        lines.push_back(line(std::string("share.") + kShareKeys[i], flag(collection.share[i])));
    }
    for (const GameEntry& game : collection.games) {
        if (game.id.empty()) continue;  // its keys would name no game
        for (const TimeKey& t : kTimeKeys) {
            const int64_t seconds = game.*t.field;
            if (seconds > 0 || t.always_written)
                lines.push_back(line(game.id + std::string(t.suffix), std::to_string(seconds)));
        }
        for (std::size_t i = 0; i < game.disc_paths.size(); ++i) {
            if (game.disc_paths[i].empty()) continue;
            lines.push_back(line(game.id + ".disc" + std::to_string(i + 1), game.disc_paths[i]));
        }
    }
    for (std::string& text : other_games_lines(path, collection)) lines.push_back(std::move(text));
    // the temporary file and rename keep the old state whole when the new one cannot be written
    tl::write_lines(path, lines);
}

int64_t report_exit_time(const fs::path& build_dir) {
    const fs::path report = build_dir / "psx_last_run_report.json";
    // only a regular file is read: a FIFO or device would block the start-up
    const std::string head = tl::read_head(report, kReportHead);

    const std::size_t at = head.find(kTimestampKey);
    if (at == std::string::npos) return 0;
    const std::string_view text = std::string_view(head).substr(at + kTimestampKey.size(), kTimestampChars);
    int64_t f[6] = {};
    if (scan_time_fields(text, f) < 6) return 0;
    return days_from_civil(f[0], f[1], f[2]) * 86400 + f[3] * 3600 + f[4] * 60 + f[5];
}

void settle_sessions(Collection& collection, int64_t now) {
    for (GameEntry& game : collection.games) {
        if (game.session_start <= 0) continue;
        if (!game.build_dir.empty()) {
            const int64_t end = report_exit_time(game.build_dir);
            if (end >= game.session_start && end - game.session_start <= kMaxCreditedRun) {
                const int64_t credit = end - game.session_start;
                constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
                // a state file may hold any number; saturate rather than overflow
                game.play_seconds = game.play_seconds > kMax - credit ? kMax : game.play_seconds + credit;
                game.session_start = 0;
                continue;
            }
        }
        if (now - game.session_start > kSessionGiveUp) game.session_start = 0;
    }
}

void settle_sessions(Collection& collection) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    settle_sessions(collection, std::chrono::duration_cast<std::chrono::seconds>(now).count());
}
