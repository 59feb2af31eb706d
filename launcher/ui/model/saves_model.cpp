// Saves section rules; texts pass through T so they follow the language chosen at the moment.
#include "launcher/ui/model/saves_model.h"

#include <algorithm>
#include <cstdio>

#include "launcher/collection/collection.h"
#include "launcher/collection/i18n.h"
#include "launcher/settings/memcard_io.h"
#include "launcher/settings/save_import.h"
#include "launcher/settings/savestates.h"
#include "launcher/ui/model/picture.h"

namespace {

constexpr const char* kDateFormat = "%d-%m-%Y %H:%M";
constexpr const char* kImportExtensions = "mcd;mcr;mc;srm;ps;ddf;gme;vgs;mem;mcs;psv;bin";

// One interface text with its values filled in; the format is always one of our own table texts, and
// outside text only ever comes in as a value.
template <typename... Args>
std::string fill(const char* format, Args... args) {
    // Called with no buffer and size 0, snprintf only reports the length needed, without the
    // terminator. The values travel as C variadic arguments, so callers must pass what the
    // format's conversions expect: a plain int for %d, c_str() for %s. A std::string itself must
    // not be passed.
    const int length = std::snprintf(nullptr, 0, format, args...);
    if (length <= 0) return {};
    std::string out(static_cast<std::size_t>(length), '\0');
    // The extra byte is for the terminator, which lands on the one the string already keeps after
    // its last character, so out.size() stays the text's own length.
    std::snprintf(out.data(), out.size() + 1, format, args...);
    return out;
}

}  // namespace

bool save_belongs_to_game(const std::string& serial, std::span<const std::string> discs) {
    return std::find(discs.begin(), discs.end(), serial) != discs.end();
}

std::vector<bool> import_marks_for(std::span<const CardSave> saves, std::span<const std::string> discs) {
    std::vector<bool> marks;
    marks.reserve(saves.size());
    // Marks keep the order and length of saves, because marked_saves pairs the two lists by index.
    for (const CardSave& save : saves) marks.push_back(save_belongs_to_game(save.serial, discs));
    return marks;
}

const char* other_game_tag(const CardSave& save, std::span<const std::string> discs) {
    if (save_belongs_to_game(save.serial, discs)) return nullptr;
    // An empty serial gets here only when discs holds no empty entry. It proves nothing about the
    // owner, hence the question mark.
    return save.serial.empty() ? T("de otro juego?") : T("de otro juego");
}

std::vector<const CardSave*> marked_saves(std::span<const CardSave> saves, const std::vector<bool>& marks) {
    std::vector<const CardSave*> chosen;
    // Stops at the shorter list, so saves beyond the end of marks count as unmarked. The results
    // point into the caller's saves and are valid only while that storage stays in place.
    for (std::size_t i = 0; i < saves.size() && i < marks.size(); ++i)
        if (marks[i]) chosen.push_back(&saves[i]);
    return chosen;
}

bool any_marked(const std::vector<bool>& marks) {
    return std::find(marks.begin(), marks.end(), true) != marks.end();
}

const char* blocks_plural(int32_t blocks) {
    return blocks == 1 ? "" : "s";
}

std::string save_blocks_text(int32_t blocks) {
    return fill(T("(%d bloque%s)"), static_cast<int>(blocks), blocks_plural(blocks));
}

std::string import_save_text(int32_t blocks, const std::string& name) {
    return fill(T("(%d bloque%s · %s)"), static_cast<int>(blocks), blocks_plural(blocks), name.c_str());
}

std::string saves_folder_text(const std::filesystem::path& saves_dir) {
    // A path that cannot be turned into UTF-8 leaves the folder blank; the sentence is still
    // shown.
    const std::string folder = try_path_to_utf8(saves_dir).value_or(std::string());
    return fill(T("Las memory cards de este juego. Se guardan en %s"), folder.c_str());
}

std::string card_status_text(const MemoryCard& card) {
    const std::string when = saves_date_text(card.mtime);
    return fill(T("%d de 15 bloques libres · modificada %s"), static_cast<int>(card.free_blocks),
                when.c_str());
}

std::string saves_date_text(int64_t time) {
    return date_text(time, kDateFormat);
}

std::string slot_text(const SaveState& state) {
    // Slots are stored from 0 and shown from 1: slot 2 reads "Ranura 3". Widening before the
    // addition keeps the largest int from overflowing.
    std::string text = T("Ranura ") + std::to_string(static_cast<int64_t>(state.slot) + 1);
    if (state.disc >= 1) text += T(" · disco ") + std::to_string(state.disc);
    return text;
}

int grid_columns(float available_width, float ui) {
    const float cell = (kQuickCellWidth + kQuickCellGap) * ui;
    // Both tests are negated because a comparison with NaN is false, which sends NaN to the single
    // column. A zero or negative scale also ends here, before the division.
    if (!(cell > 0) || !(available_width >= cell)) return 1;  // also NaN and a narrow pane
    // The last cell is counted with its gap too. At ui 1 a cell takes 170, so a width of 700 gives
    // 4.1 and thus 4 columns; at ui 1.5 it takes 255 and the same width gives 2.
    const float columns = available_width / cell;
    // The cap comes before the cast, since converting a float beyond int's range is undefined.
    return columns >= 1000.0f ? 1000 : static_cast<int>(columns);
}

DeleteClick click_delete(int confirm_del, int cell) {
    // With cell 3 pending, a click on 3 returns {-1, 3}, delete now; a click on 5 returns {5, -1},
    // so the question moves. Nothing is stored here: the caller must keep the returned confirm_del
    // for the next click.
    if (confirm_del == cell) return {-1, cell};
    return {cell, -1};
}

platform::DialogRequest import_dialog_request() {
    platform::DialogRequest request;
    request.filters = {{T("Memory cards y partidas de PS1"), kImportExtensions},
                       {T("Todos los archivos"), "*"}};
    return request;
}
