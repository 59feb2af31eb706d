// Reads import sources and writes saves into a game's card: the card is changed in memory, backed up
// first, and replaced only through its own temporary file.
#include "launcher/settings/save_import.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <system_error>

#include "launcher/collection/collection.h"
#include "launcher/collection/error_reason.h"
#include "launcher/collection/i18n.h"
#include "launcher/collection/toml_lite.h"
#include "launcher/platform/local_time.h"
#include "launcher/settings/memcard_io.h"

namespace {

constexpr size_t kSaveFrameBytes = 128;  // a single-save file's directory frame before the data
constexpr size_t kPsvHeaderBytes = 132;
constexpr size_t kPsvNameOffset = 100;
constexpr std::array<uint8_t, 4> kPsvMagic = {0x00, 0x56, 0x53, 0x50};
// Single-save and PSV files hold at most 15 blocks, so nothing larger but a card image is of use.
constexpr size_t kLargestSaveFile = kPsvHeaderBytes + kSaveBlocks * kBlockBytes;
constexpr int kMaxBackupNames = 1000;

// Frames 1 to 15 describe the blocks of the same number, so one int serves as frame index here and
// as block index where data is copied. Nothing is range-checked: the card must be a whole image.
uint8_t* frame_at(std::vector<uint8_t>& card, int frame) {
    return card.data() + frame * kFrameBytes;
}
const uint8_t* frame_at(std::span<const uint8_t> card, int frame) {
    return card.data() + frame * kFrameBytes;
}

// The link is stored low byte first and counts from zero, so bytes 02 00 lead to frame 3, not
// frame 2.
uint16_t link_of(const uint8_t* frame) {
    return static_cast<uint16_t>(frame[8] | frame[9] << 8);
}

// In the PS1 directory format A0 is a formatted block and A1 to A3 are the blocks of a deleted
// save, so the room of deleted saves can be used again.
bool is_free_state(uint8_t state) {
    return state >= 0xA0 && state <= 0xA3;
}

bool starts_with(std::span<const uint8_t> bytes, size_t at, const char* text) {
    const size_t n = std::strlen(text);
    // Comparing the remaining length, not at + n, keeps the sum from wrapping, and testing at
    // first keeps the subtraction from going below zero.
    return at <= bytes.size() && bytes.size() - at >= n && std::memcmp(bytes.data() + at, text, n) == 0;
}

// The last byte of a frame is the XOR of all bytes before it, so this has to be the final step
// after any change to a frame.
void set_checksum(uint8_t* frame) {
    uint8_t sum = 0;
    for (size_t i = 0; i + 1 < kFrameBytes; ++i) sum ^= frame[i];
    frame[kFrameBytes - 1] = sum;
}

void write_free_frame(uint8_t* frame) {
    std::memset(frame, 0, kFrameBytes);
    frame[0] = kStateFree;
    frame[8] = frame[9] = 0xFF;
    set_checksum(frame);
}

// Builds an empty card in memory: a header frame, fifteen free directory frames, the list of
// replaced sectors and a copy of the header in the last frame of block 0.
std::vector<uint8_t> blank_card() {
    std::vector<uint8_t> card(kCardBytes, 0);
    uint8_t* header = frame_at(card, 0);
    header[0] = 'M';
    header[1] = 'C';
    set_checksum(header);
    for (int f = 1; f <= kSaveBlocks; ++f) write_free_frame(frame_at(card, f));
    // FF in the first four bytes marks an unused entry in the list of bad sectors. No checksum
    // call is needed: the six FF bytes cancel out in pairs, so the XOR is 0, which the zeroed last
    // byte already holds.
    for (int f = 16; f <= 35; ++f) {
        uint8_t* frame = frame_at(card, f);
        std::memset(frame, 0xFF, 4);
        frame[8] = frame[9] = 0xFF;
    }
    // Copied only after set_checksum, so the copy carries a valid checksum too.
    std::memcpy(frame_at(card, 63), header, kFrameBytes);
    // Starts behind block 0, so the directory just built stays intact.
    std::fill(card.begin() + kBlockBytes, card.end(), uint8_t{0xFF});
    return card;
}

// The frames of the save that begins at `first`, in save order. Links are followed only to middle or
// last blocks, never twice to one frame, and never past 15 frames, so a damaged card cannot loop.
std::vector<int> chain(std::span<const uint8_t> card, int first) {
    std::vector<int> frames{first};
    uint16_t link = link_of(frame_at(card, first));
    while (link != kNoLink) {
        // Link 14 means frame 15, the last one; a larger link would point outside the directory. A
        // broken link is no error: the frames found so far are returned, and `first` is always
        // among them.
        if (frames.size() >= static_cast<size_t>(kSaveBlocks) || link > kSaveBlocks - 1) break;
        const int f = link + 1;
        if (std::find(frames.begin(), frames.end(), f) != frames.end()) break;
        const uint8_t state = frame_at(card, f)[0];
        if (state != kStateMiddle && state != kStateLast) break;
        frames.push_back(f);
        link = link_of(frame_at(card, f));
    }
    return frames;
}

// Reads blocks × 8192 bytes from data without a check, so the caller must have made sure they are
// there. The title is decoded only when the data begins with "SC".
CardSave make_save(const std::string& name, const uint8_t* data, int blocks) {
    CardSave save;
    save.name = name;
    save.blocks = blocks;
    save.data.assign(data, data + blocks * kBlockBytes);
    save.serial = save_serial(name);
    if (save.data.size() > kTitleOffset + 63 && save.data[0] == 'S' && save.data[1] == 'C')
        save.title = sjis_title(save.data.data() + kTitleOffset, kTitleBytes);
    if (save.title.empty()) save.title = name;
    return save;
}

// A card image's saves, each joined from the blocks of its chain.
bool read_card_saves(std::span<const uint8_t> card, std::vector<CardSave>& saves, std::string& error) {
    for (int i = 1; i <= kSaveBlocks; ++i) {
        const uint8_t* frame = frame_at(card, i);
        // Only first-block frames start a save. Middle and last blocks are reached through chain,
        // so ones that no first block leads to are left out.
        if (frame[0] != kStateFirst) continue;
        const std::vector<int> frames = chain(card, i);
        std::vector<uint8_t> joined;
        joined.reserve(frames.size() * kBlockBytes);
        // Blocks are joined in chain order, which need not be card order: frames 2, 7, 4 give
        // block 2, then 7, then 4. The length comes from the chain, not from the size field in the
        // directory, so these three make 24576 bytes.
        for (int f : frames) {
            const uint8_t* block = card.data() + f * kBlockBytes;
            joined.insert(joined.end(), block, block + kBlockBytes);
        }
        saves.push_back(
            make_save(card_name_at(frame + kDirNameOffset), joined.data(), static_cast<int>(frames.size())));
    }
    if (saves.empty()) {
        error = T("La memory card no tiene partidas.");
        return false;
    }
    return true;
}

// Blocks of a one-save file whose data starts at `header`: 1 to 15 when the size fits exactly.
int save_file_blocks(size_t size, size_t header) {
    // The first test also keeps the unsigned subtraction from wrapping. With a 128-byte header,
    // 8320 bytes give 1 block, while 8321 leave a remainder and give 0.
    if (size < header + kBlockBytes || (size - header) % kBlockBytes != 0) return 0;
    const size_t blocks = (size - header) / kBlockBytes;
    return blocks <= static_cast<size_t>(kSaveBlocks) ? static_cast<int>(blocks) : 0;
}

// Only the bytes a format can use: the last 131072 of a card-sized file, a save file whole.
bool read_source_bytes(const std::filesystem::path& file, std::vector<uint8_t>& bytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return false;
    const auto n = static_cast<uint64_t>(size);
    uint64_t from = 0;
    uint64_t want = 0;
    // A file 100 bytes longer than a card is read from offset 100, which skips the foreign header.
    // A size between the largest save file (123012) and a card (131072) fits no format: nothing is
    // read, yet the result is true, so the user is told that the file is not recognised, not that
    // it could not be opened.
    if (n >= kCardBytes) {
        from = n - kCardBytes;
        want = kCardBytes;
    } else if (n <= kLargestSaveFile) {
        want = n;
    }
    bytes.assign(want, 0);
    in.seekg(static_cast<std::streamoff>(from), std::ios::beg);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(want));
    // A short read shrinks the buffer to what really arrived, so the parser judges real bytes and
    // not the zeros put there by assign.
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return true;
}

// The game's own card: a regular file of exactly one image that begins with "MC".
bool read_game_card(const std::filesystem::path& file, std::vector<uint8_t>& card) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    const uintmax_t size = std::filesystem::file_size(file, ec);
    // Stricter than for import sources: write_card_file puts back just the image, so a header in
    // front of the card would be lost.
    if (ec || size != kCardBytes) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    card.assign(kCardBytes, 0);
    in.read(reinterpret_cast<char*>(card.data()), static_cast<std::streamsize>(kCardBytes));
    return in.gcount() == static_cast<std::streamsize>(kCardBytes) && card[0] == 'M' && card[1] == 'C';
}

std::string local_time_stamp() {
    const std::optional<std::tm> local = platform::local_time(std::time(nullptr));
    char text[32] = {};
    // Without a usable local time all backups share this stamp; the counter in back_up_card still
    // keeps their names apart.
    if (!local || std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &*local) == 0) return "00000000-000000";
    return text;
}

// Copies the card into "respaldos" under a name no earlier backup has: two imports within one second
// must not overwrite the first backup, so later ones get "-2", "-3", ...
bool back_up_card(const std::filesystem::path& card, std::string& report, std::string& error) {
    std::error_code ec;
    const std::filesystem::path folder = card.parent_path() / "respaldos";
    // The result is not checked here, because a missing folder makes copy_file below fail, and
    // that error is the one reported.
    std::filesystem::create_directories(folder, ec);
    const std::string base = try_path_to_utf8(card.stem()).value_or("") + "-" + local_time_stamp();
    for (int n = 1; n <= kMaxBackupNames; ++n) {
        std::string name = base;
        if (n > 1) name.append("-").append(std::to_string(n));
        name.append(".mcd");
        ec.clear();
        // With copy_options::none an existing target is an error and is not overwritten. That
        // error is what moves the loop on to the next number; any other one ends it. If all 1000
        // names are taken, ec still holds file_exists for the message.
        std::filesystem::copy_file(card, folder / name, std::filesystem::copy_options::none, ec);
        if (ec == std::errc::file_exists) continue;
        if (ec) break;
        report += std::string(T("Respaldo: respaldos/")) + name + "\n";
        return true;
    }
    error = std::string(T("No se pudo respaldar la memory card: ")) + error_reason(ec);
    return false;
}

// The last first-block frame whose directory name is `name`, or 0.
int find_save(const std::vector<uint8_t>& card, const std::string& name) {
    int match = 0;
    for (int i = 1; i <= kSaveBlocks; ++i) {
        const uint8_t* frame = card.data() + i * kFrameBytes;
        // The search goes on after a match, so with duplicate names the later frame wins, and
        // import_one replaces only that one.
        if (frame[0] == kStateFirst && card_name_at(frame + kDirNameOffset) == name) match = i;
    }
    return match;
}

// Writes the directory frames and copies the data blocks in one pass. `frames` must have
// save.blocks entries and save.data must cover them all, which import_one checks beforehand.
void write_save(std::vector<uint8_t>& card, const CardSave& save, const std::vector<int>& frames) {
    for (size_t k = 0; k < frames.size(); ++k) {
        uint8_t* frame = frame_at(card, frames[k]);
        std::memset(frame, 0, kFrameBytes);
        const bool last = k + 1 == frames.size();
        // The test for k == 0 comes first, so a one-block save is marked first and not last. Three
        // blocks become first, middle, last.
        frame[0] = k == 0 ? kStateFirst : last ? kStateLast : kStateMiddle;
        if (k == 0) {
            // Two blocks are 16384 bytes (0x4000), stored low byte first as 00 40 00 00.
            const uint32_t size = static_cast<uint32_t>(save.blocks) * kBlockBytes;
            for (int b = 0; b < 4; ++b) frame[4 + b] = static_cast<uint8_t>(size >> (8 * b));
            // Longer names are cut to the field, and shorter ones stay padded with the zeros from
            // memset.
            std::memcpy(frame + kDirNameOffset, save.name.data(), std::min(save.name.size(), kDirNameBytes));
        }
        // The reverse of the step in chain: a next block in frame 5 is stored as 4, and the last
        // block gets kNoLink.
        const uint16_t link = last ? kNoLink : static_cast<uint16_t>(frames[k + 1] - 1);
        frame[8] = static_cast<uint8_t>(link);
        frame[9] = static_cast<uint8_t>(link >> 8);
        set_checksum(frame);
        std::memcpy(card.data() + frames[k] * kBlockBytes, save.data.data() + k * kBlockBytes, kBlockBytes);
    }
}

// One save into the in-memory card; false when it was skipped or did not fit.
bool import_one(std::vector<uint8_t>& card, const CardSave& save, bool replace, std::string& report) {
    const int match = find_save(card, save.name);
    if (match != 0 && !replace) {
        report += std::string(T("Saltada (ya estaba): ")) + save.title + "\n";
        return false;
    }
    // The blocks of the save to be replaced count as room. With one free block and an old save of
    // two, a new save of three blocks fits.
    const std::vector<int> replaced = match != 0 ? chain(card, match) : std::vector<int>{};
    // write_save copies without checking, so a save with no blocks or too little data is turned
    // away here and reported as not fitting.
    const bool well_formed = save.blocks >= 1 && save.data.size() >= save.blocks * kBlockBytes;
    std::vector<int> taken;
    // Takes the lowest usable frames. They need not be adjacent, since the links join them.
    for (int f = 1; well_formed && f <= kSaveBlocks && taken.size() < static_cast<size_t>(save.blocks); ++f) {
        if (is_free_state(frame_at(card, f)[0]) ||
            std::find(replaced.begin(), replaced.end(), f) != replaced.end())
            taken.push_back(f);
    }
    // A save that does not fit leaves the same-named save where it was.
    if (!well_formed || taken.size() < static_cast<size_t>(save.blocks)) {
        report +=
            std::string(T("No cabe (")) + std::to_string(save.blocks) + T(" bloques): ") + save.title + "\n";
        return false;
    }
    // Freeing has to come before writing, because `taken` may reuse these frames and would
    // otherwise be wiped. When the new save is shorter, the frames left over stay free.
    for (int f : replaced) write_free_frame(frame_at(card, f));
    write_save(card, save, taken);
    report += std::string(match != 0 ? T("Reemplazada: ") : T("Importada: ")) + save.title + "\n";
    return true;
}

bool write_card_file(const std::filesystem::path& card, const std::vector<uint8_t>& image,
                     std::string& error) {
    tl::ReplaceFailure failure;
    const std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
    // Only a failed rename puts its reason into the user's message. Earlier failures give a fixed
    // text, and the reason goes to print_save_failure.
    if (tl::replace_file(card, bytes, failure)) return true;
    if (failure.at_rename) {
        error = std::string(T("No se pudo reemplazar la memory card: ")) + error_reason(failure.reason);
    } else {
        error = T("No se pudo escribir la memory card.");
        tl::print_save_failure(card, failure.reason);
    }
    return false;
}

}  // namespace

std::string save_serial(const std::string& name) {
    // At least 12 characters are needed so that substr finds its full ten, indexes 2 to 11.
    if (name.size() > 11 && name[0] == 'B' && name[6] == '-') return name.substr(2, 10);
    return {};
}

bool parse_save_source(std::span<const uint8_t> bytes, std::vector<CardSave>& saves, std::string& error) {
    saves.clear();
    const size_t n = bytes.size();
    // Looks for the card at the end of the bytes, so a header of any length may come before it.
    // Once "MC" is found the other formats are not tried, and a card without saves fails with its
    // own message.
    if (n >= kCardBytes && starts_with(bytes, n - kCardBytes, "MC"))
        return read_card_saves(bytes.last(kCardBytes), saves, error);
    // A positive block count proves that the header and one block are present, so bytes[0] may be
    // read even though the input can be empty. The two header sizes differ by 4 bytes, so no file
    // size fits both this format and the PSV one.
    if (const int blocks = save_file_blocks(n, kSaveFrameBytes);
        blocks > 0 && bytes[0] == kStateFirst && starts_with(bytes, kSaveFrameBytes, "SC")) {
        saves.push_back(
            make_save(card_name_at(bytes.data() + kDirNameOffset), bytes.data() + kSaveFrameBytes, blocks));
        return true;
    }
    if (const int blocks = save_file_blocks(n, kPsvHeaderBytes);
        blocks > 0 && std::equal(kPsvMagic.begin(), kPsvMagic.end(), bytes.begin()) &&
        starts_with(bytes, kPsvHeaderBytes, "SC")) {
        const std::string name = card_name_at(bytes.data() + kPsvNameOffset);
        // A PSV file is accepted only when its name carries a serial; otherwise it ends up as not
        // recognised. The single-save format above has no such condition.
        if (!save_serial(name).empty()) {
            saves.push_back(make_save(name, bytes.data() + kPsvHeaderBytes, blocks));
            return true;
        }
    }
    error = T("No reconozco este archivo como memory card ni como partida de PS1.");
    return false;
}

bool read_save_source(const std::filesystem::path& file, std::vector<CardSave>& saves, std::string& error) {
    // Cleared before the file is opened, so a failure does not leave the saves of an earlier
    // source in the list.
    saves.clear();
    std::vector<uint8_t> bytes;
    if (!read_source_bytes(file, bytes)) {
        error = T("No se pudo abrir el archivo.");
        return false;
    }
    return parse_save_source(bytes, saves, error);
}

std::vector<std::string> card_save_names(const std::filesystem::path& file) {
    std::vector<uint8_t> card;
    std::vector<std::string> names;
    // Uses the same check as import_saves, so an existing card that would be refused there gives
    // no names here.
    if (!read_game_card(file, card)) return names;
    for (int i = 1; i <= kSaveBlocks; ++i) {
        const uint8_t* frame = frame_at(card, i);
        if (frame[0] == kStateFirst) names.push_back(card_name_at(frame + kDirNameOffset));
    }
    return names;
}

bool import_saves(const std::filesystem::path& card, const std::vector<const CardSave*>& saves, bool replace,
                  std::string& report, std::string& error) {
    report.clear();
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(card, ec);
    std::vector<uint8_t> image;
    // The type is tested before ec because a missing file may come with an error code as well, and
    // it must lead to a blank card and not to the refusal below.
    if (status.type() == std::filesystem::file_type::not_found) {
        image = blank_card();
        std::error_code ignored;
        // An error is ignored here: without the folder, write_card_file fails at the end and
        // reports it.
        std::filesystem::create_directories(card.parent_path(), ignored);
    } else {
        // a card whose status cannot be read is treated like a damaged one: left alone
        if (ec || !read_game_card(card, image)) {
            error = T("La memory card del juego no tiene el formato esperado; no la toco.");
            return false;
        }
        // Runs before anything is changed, and a failed backup ends the import with the card file
        // untouched.
        if (!back_up_card(card, report, error)) return false;
    }
    bool imported = false;
    // Each save sees the image as the earlier ones left it, so a second save with the same name in
    // the list counts as already present. One success is enough to write the card; the report
    // names those that were left out.
    for (const CardSave* save : saves) {
        if (save != nullptr && import_one(image, *save, replace, report)) imported = true;
    }
    // Nothing is written in this case: an existing card keeps its content and a missing one is not
    // created. The report is added to the error so that the user sees why each save was left out.
    if (!imported) {
        error = T("No se importó ninguna partida.");
        if (!report.empty()) error += "\n" + report;
        return false;
    }
    return write_card_file(card, image, error);
}
