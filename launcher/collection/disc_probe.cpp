// Disc image probe: cue sheet -> track file layout -> ISO 9660 primary volume descriptor -> root
// directory -> SYSTEM.CNF -> boot serial. Every offset read from the image is checked against the
// 2048-byte sector it lies in, since the images come from anywhere.
#include "launcher/collection/disc_probe.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "launcher/collection/collection.h"
#include "launcher/collection/i18n.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSectorBytes = 2048;
constexpr uint32_t kVolumeDescriptorSector = 16;
constexpr uint32_t kMaxRootSectors = 16;
constexpr std::size_t kRecordFixedBytes = 33;  // a directory record up to its name
constexpr std::size_t kMinRecordBytes = 34;    // the fixed part and at least one name byte

struct Track {
    fs::path file;
    int32_t sector_size = 2352;
    int32_t data_offset = 24;
};

struct CueSheet {
    std::string bin_name;  // empty when no FILE line named one
    Track track;
};

using Sector = std::vector<unsigned char>;

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

uint32_t le32(const Sector& s, std::size_t at) {
    return uint32_t{s[at]} | uint32_t{s[at + 1]} << 8 | uint32_t{s[at + 2]} << 16 | uint32_t{s[at + 3]} << 24;
}

// Only a regular file may be opened: a FIFO or a device would block or never end, a folder reads nothing.
enum class Entry { kMissing, kNotRegular, kRegular };

Entry entry_kind(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) return Entry::kMissing;
    return fs::is_regular_file(st) ? Entry::kRegular : Entry::kNotRegular;
}

void set_layout(const std::string& upper_line, Track& track) {
    if (upper_line.find("MODE1/2048") != std::string::npos) {
        track.sector_size = 2048;
        track.data_offset = 0;
    } else if (upper_line.find("MODE1/2352") != std::string::npos) {
        track.sector_size = 2352;
        track.data_offset = 16;
    } else {
        track.sector_size = 2352;
        track.data_offset = 24;
    }
}

// The first FILE line with a quoted, non-empty name and the first TRACK line decide; later ones are
// ignored, so reading stops once both are known.
CueSheet read_cue(std::istream& in) {
    CueSheet cue;
    bool track_taken = false;
    std::string line;
    while ((cue.bin_name.empty() || !track_taken) && std::getline(in, line)) {
        const std::string upper = upper_ascii(line);
        const std::size_t start = upper.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        const std::string_view word = std::string_view(upper).substr(start);
        if (word.starts_with("FILE ")) {
            if (!cue.bin_name.empty()) continue;
            const std::size_t first = line.find('"');
            const std::size_t last = line.rfind('"');
            if (first != std::string::npos && last != first)
                cue.bin_name = line.substr(first + 1, last - first - 1);
        } else if (word.starts_with("TRACK ") && !track_taken) {
            set_layout(upper, cue.track);
            track_taken = true;
        }
    }
    return cue;
}

// Reads the 2048 data bytes of one logical sector; after a short read the rest of buffer is zero.
bool read_sector(std::istream& stream, const Track& track, uint32_t sector, Sector& buffer) {
    buffer.assign(kSectorBytes, 0);
    stream.clear();
    const int64_t at = int64_t{sector} * track.sector_size + track.data_offset;
    if (!stream.seekg(at)) return false;
    stream.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(kSectorBytes));
    return stream.gcount() == static_cast<std::streamsize>(kSectorBytes);
}

// The normalised serial of the first BOOT line that names a file after '\', '/' or ':'; it decides
// even when its file part is empty.
std::string serial_from_boot(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string line = upper_ascii(text.substr(pos, end - pos));
        pos = end + 1;
        if (!line.starts_with("BOOT")) continue;
        const std::size_t sep = line.find_last_of("\\/:");
        if (sep == std::string::npos) continue;
        std::string_view file = std::string_view(line).substr(sep + 1);
        file = file.substr(0, file.find_first_of("\t\n\r ;"));
        std::string serial;
        for (char c : file) {
            if (c == '.') continue;
            serial.push_back(c == '_' ? '-' : c);
        }
        return serial;
    }
    return {};
}

// Looks for SYSTEM.CNF in one root directory sector: the text of its first sector, or "" when no record
// matches, the file's sector cannot be read or the file is empty. A match ends the sector's walk.
std::string find_system_cnf(std::istream& bin, const Track& track, const Sector& dir, Sector& scratch) {
    std::size_t offset = 0;
    while (offset < kSectorBytes) {
        const std::size_t length = dir[offset];
        // a record too short for its fixed part, reaching past the sector, or whose name overruns
        // it is damage: nothing after it in this sector can be trusted
        if (length < kMinRecordBytes || offset + length > kSectorBytes) break;
        const std::size_t name_length = dir[offset + 32];
        if (kRecordFixedBytes + name_length > length) break;
        const std::string_view name(reinterpret_cast<const char*>(dir.data() + offset + kRecordFixedBytes),
                                    name_length);
        if (name.size() >= 10 && upper_ascii(name.substr(0, 10)) == "SYSTEM.CNF") {
            const uint32_t first_sector = le32(dir, offset + 2);
            const uint32_t size = le32(dir, offset + 10);
            if (!read_sector(bin, track, first_sector, scratch)) return {};
            return std::string(reinterpret_cast<const char*>(scratch.data()),
                               std::min<std::size_t>(size, kSectorBytes));
        }
        offset += length;
    }
    return {};
}

DiscProbe fail(DiscProbe probe, const char* message) {
    probe.message = T(message);
    return probe;
}

}  // namespace

DiscProbe probe_disc(std::string_view cue_path) {
    DiscProbe probe;
    if (cue_path.empty()) return fail(probe, "sin ruta de disco");
    // text that is not well-formed UTF-8 names no file we could open
    const std::optional<fs::path> cue_file = try_utf8_to_path(cue_path);
    if (!cue_file) return fail(probe, "no se encuentra el .cue");
    const Entry cue_kind = entry_kind(*cue_file);
    if (cue_kind == Entry::kMissing) return fail(probe, "no se encuentra el .cue");
    std::ifstream cue_in;
    if (cue_kind == Entry::kRegular) cue_in.open(*cue_file);
    if (!cue_in.is_open()) return fail(probe, "no se puede abrir el .cue");
    CueSheet cue = read_cue(cue_in);
    cue_in.close();

    if (cue.bin_name.empty()) return fail(probe, "el .cue no nombra un .bin");
    const std::optional<fs::path> name = try_utf8_to_path(cue.bin_name);
    if (!name) return fail(probe, "no se encuentra el .bin");
    Track& track = cue.track;
    track.file = cue_file->parent_path() / *name;
    const Entry bin_kind = entry_kind(track.file);
    if (bin_kind == Entry::kMissing) return fail(probe, "no se encuentra el .bin");
    probe.found = true;

    std::ifstream bin;
    // unbuffered, so that each sector read costs exactly its own bytes and nothing around them
    bin.rdbuf()->pubsetbuf(nullptr, 0);
    if (bin_kind == Entry::kRegular) bin.open(track.file, std::ios::binary);
    if (!bin.is_open()) return fail(probe, "no se puede abrir el .bin");

    Sector sector;
    if (!read_sector(bin, track, kVolumeDescriptorSector, sector) ||
        std::string_view(reinterpret_cast<const char*>(sector.data()) + 1, 5) != "CD001") {
        return fail(probe, "no es un disco ISO9660 de PS1");
    }
    const uint32_t root = le32(sector, 158);
    const uint32_t root_bytes = le32(sector, 166);
    // unsigned 32-bit on purpose: a size near 4 GiB wraps to few (or no) sectors instead of many
    const uint32_t root_sectors = std::min<uint32_t>((root_bytes + 2047u) / 2048u, kMaxRootSectors);

    std::string text;
    Sector scratch;
    for (uint32_t k = 0; k < root_sectors && text.empty(); ++k) {
        if (!read_sector(bin, track, root + k, sector)) break;
        text = find_system_cnf(bin, track, sector, scratch);
    }
    if (text.empty()) return fail(probe, "el disco no tiene SYSTEM.CNF");

    probe.serial = serial_from_boot(text);
    probe.ok = !probe.serial.empty();
    if (!probe.ok) return fail(probe, "SYSTEM.CNF sin línea BOOT");
    return probe;
}
