// Collection file: the search for collection.toml and the reading of its games.
#include "launcher/collection/collection_file.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "launcher/collection/collection.h"
#include "launcher/collection/game_refresh.h"
#include "launcher/collection/toml_lite.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "collection.toml";
constexpr int kSearchSteps = 8;
constexpr const char* kNotFound = "No se encontró collection.toml (el launcher debe estar dentro del repo).";
constexpr const char* kNoGames = "collection.toml no tiene juegos ([[game]]).";

bool has_file(const fs::path& folder) {
    std::error_code ec;
    return !folder.empty() && fs::exists(folder / kFileName, ec) && !ec;
}

// The folder the search starts in. A start of "." made absolute ends in a "." element; dropping it here
// keeps that element from costing one of the parent steps.
fs::path search_start(const fs::path& start) {
    std::error_code ec;
    fs::path folder = fs::absolute(start, ec);
    if (ec) return {};
    while (folder.filename() == ".") folder = folder.parent_path();
    return folder;
}

// The folder holding collection.toml, or empty. The start is tested, then up to eight parent steps; a
// start with a trailing separator spends its first step dropping it.
fs::path find_collection(const fs::path& start) {
    fs::path folder = search_start(start);
    for (int step = 0; step < kSearchSteps; ++step) {
        if (folder.empty() || has_file(folder)) break;
        fs::path parent = folder.parent_path();
        if (parent == folder) return {};
        folder = std::move(parent);
    }
    return has_file(folder) ? folder : fs::path();
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Leading blanks, an optional sign, decimal digits, anything after ignored; 0 when there is no digit or
// the number does not fit 32 bits signed. A quoted year therefore gives 0.
int32_t parse_year(std::string_view raw) {
    std::size_t i = 0;
    while (i < raw.size() && is_blank(raw[i])) ++i;
    bool negative = false;
    if (i < raw.size() && (raw[i] == '+' || raw[i] == '-')) negative = raw[i++] == '-';
    const std::size_t digits_start = i;
    int64_t value = 0;
    for (; i < raw.size() && raw[i] >= '0' && raw[i] <= '9'; ++i) {
        value = value * 10 + (raw[i] - '0');
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return 0;
    }
    if (i == digits_start) return 0;
    if (negative) value = -value;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return 0;
    return static_cast<int32_t>(value);
}

GameEntry read_game(const tl::Doc& doc, const std::string& table) {
    GameEntry game;
    game.id = tl::toml_string(tl::get(doc, table, "id"));
    game.title = tl::toml_string(tl::get(doc, table, "title"));
    game.region = tl::toml_string(tl::get(doc, table, "region"));
    game.revision = tl::toml_string(tl::get(doc, table, "revision"));
    game.year = parse_year(tl::get(doc, table, "year"));
    game.project_dir = tl::toml_string(tl::get(doc, table, "project_dir"));
    game.discs = tl::toml_array(tl::get(doc, table, "discs"));
    return game;
}

bool has_game(const Collection& collection, std::string_view id) {
    return std::any_of(collection.games.begin(), collection.games.end(),
                       [&](const GameEntry& game) { return game.id == id; });
}

std::string duplicate_id_warning(std::string_view id) {
    return "collection.toml: el id \"" + std::string(id) +
           "\" se repite; solo se usa el primer juego con ese id.";
}

}  // namespace

bool load_collection(const fs::path& start, Collection& collection, std::string& error,
                     std::vector<std::string>* warnings) {
    const fs::path folder = find_collection(start);
    if (folder.empty()) {
        error = kNotFound;
        return false;
    }
    collection.root = folder;
    const tl::Doc doc = tl::read_toml(folder / kFileName);
    std::string name = tl::toml_string(tl::get(doc, "collection", "name"));
    if (!name.empty()) collection.name = std::move(name);

    // an empty [[game]] block makes no table, so it ends the list
    for (int k = 0;; ++k) {
        const std::string table = "game#" + std::to_string(k);
        if (doc.find(table) == doc.end()) break;
        GameEntry game = read_game(doc, table);
        // the id keys the game's state; a second game under it would share the first one's history
        if (!game.id.empty() && has_game(collection, game.id)) {
            if (warnings) warnings->push_back(duplicate_id_warning(game.id));
            continue;
        }
        refresh_game(collection, game);
        collection.games.push_back(std::move(game));
    }
    if (collection.games.empty()) {
        error = kNoGames;
        return false;
    }
    return true;
}
