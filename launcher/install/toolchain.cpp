// Toolchain provisioning: the search of the known folders for a pack, the one-time download of the
// pinned release (checked against its digest before anything in it runs), its unpacking, and the
// environment every later child gets.
#include "launcher/install/toolchain.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <thread>

#include "launcher/collection/collection.h"
#include "launcher/collection/i18n.h"
#include "launcher/collection/toml_lite.h"
#include "launcher/install/installer.h"
#include "launcher/platform/environment.h"
#include "launcher/platform/executable.h"
#include "launcher/platform/sha256.h"
#include "launcher/settings/build_folders.h"

namespace fs = std::filesystem;

// Build-time settings of the release archive: where it is published and its digest. The default digest
// is not a digest at all, so a launcher built without one refuses every download instead of running
// code nobody checked.
#ifndef QUILLFER_TOOLCHAIN_URL
#define QUILLFER_TOOLCHAIN_URL                                                     \
    "https://github.com/Kilnworth/Kilnworth-Toolchains/releases/download/v1.0.14/" \
    "cmake-clang-v1-windows-x64.zip"
#endif
#ifndef QUILLFER_TOOLCHAIN_SHA256
#define QUILLFER_TOOLCHAIN_SHA256 "not-configured"
#endif

namespace {

constexpr std::string_view kDescriptor = "ferrow-toolchain.json";
// Exclusive limit in bytes: a value of 519 is still used, one of 520 counts as unset.
constexpr size_t kEnvValueLimit = 520;
constexpr size_t kPathValueLimit = 32768;
// Expected size of the download, used only to turn the bytes received into a progress fraction.
constexpr double kPackMiB = 200.0;

std::string exe_name(std::string_view base) {
    return std::string(base) + std::string(platform::kExeSuffix);
}

// Unusable text becomes an empty path instead of an error, so callers need only one test.
fs::path text_path(const std::string& text) {
    if (text.empty() || text.size() >= kEnvValueLimit) return {};
    return try_utf8_to_path(text).value_or(fs::path());
}

// The archive's file name: the address's last path part.
std::string archive_name(std::string_view url) {
    // The query and fragment go first, since a slash inside them would be mistaken for the last
    // path separator. An address ending in a slash leaves no name and falls back to toolchain.zip.
    url = url.substr(0, url.find_first_of("?#"));
    const size_t slash = url.rfind('/');
    std::string name(slash == std::string_view::npos ? url : url.substr(slash + 1));
    return name.empty() ? "toolchain.zip" : name;
}

// Compares number by number, so 1.0.9 is smaller than 1.0.14, which a text comparison would
// reverse. A list that is a prefix of the other is the smaller one: 1.0 comes before 1.0.0, and an
// empty list before any non-empty one.
bool is_smaller(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

}  // namespace

std::string toolchain_download_failure(int code) {
    return T("No se pudo descargar el toolchain (sin internet?). Código ") + std::to_string(code) + ".";
}

ToolchainPin default_toolchain_pin() {
    return {"cmake-clang-v1", "1.0.14", QUILLFER_TOOLCHAIN_URL, QUILLFER_TOOLCHAIN_SHA256, ""};
}

fs::path env_path(std::string_view name) {
    return text_path(platform::get_env(name).value_or(""));
}

// Each dot closes a number and the end of the text closes the last: "1.0.14" pushes 1 and 0 at the
// dots and 14 after the loop. A trailing dot adds a zero, so "1." gives 1, 0, while "v1" stops at
// once and gives nothing.
std::vector<uint32_t> version_numbers(std::string_view text) {
    std::vector<uint32_t> numbers;
    uint32_t current = 0;
    bool digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            current = current * 10 + static_cast<uint32_t>(c - '0');  // wraps like the 32-bit original
            digit = true;
        } else if (c == '.') {
            numbers.push_back(current);
            current = 0;
        } else {
            break;
        }
    }
    if (digit) numbers.push_back(current);
    if (!digit) numbers.clear();  // a version without any digit never qualifies
    return numbers;
}

// A plain text scan, not a JSON parse: from `"version": "1.0.14"` it finds the key, the colon and
// the opening quote, and version_numbers then stops at the closing quote.
std::vector<uint32_t> descriptor_version(std::string_view text) {
    const size_t key = text.find("\"version\"");
    if (key == std::string_view::npos) return {};
    const size_t colon = text.find(':', key);
    if (colon == std::string_view::npos) return {};
    const size_t quote = text.find('"', colon + 1);
    if (quote == std::string_view::npos || quote + 1 >= text.size()) return {};
    return version_numbers(text.substr(quote + 1));
}

// Looks for the python program inside a folder named python, takes the folder above as the pack,
// and then checks cmake and the version. Any file system error ends the search with an empty path.
fs::path find_pack(const fs::path& folder, const std::vector<uint32_t>& least) {
    if (folder.empty()) return {};
    std::error_code ec;
    if (!fs::exists(fs::status(folder, ec)) || ec) return {};
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return {};
    const std::string python = exe_name("python");
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) return {};
        // the python folder may lie at most two levels below the searched folder
        if (it.depth() >= 3) it.disable_recursion_pending();
        const fs::path& entry = it->path();
        if (entry.filename() != python || entry.parent_path().filename() != "python") continue;
        const fs::path pack = entry.parent_path().parent_path();
        if (!entry_exists(pack / "bin" / exe_name("cmake"))) continue;
        // A descriptor without a readable version yields an empty list, which is smaller than any
        // pinned version, so the pack is passed over and the search goes on.
        if (!is_smaller(descriptor_version(tl::read_head(pack / kDescriptor, SIZE_MAX)), least)) return pack;
    }
    return {};
}

// Runs on its own thread beside run_process and estimates progress from the size of the growing
// file. It ends when the download step sets finished or when a cancel is requested.
void Installer::monitor_download(const std::atomic<bool>& finished, const fs::path& part_file) {
    while (!finished && !cancel_requested) {
        std::error_code ec;
        // Until the file exists the size query fails, which is shown as 0 MB.
        const uintmax_t bytes = fs::file_size(part_file, ec);
        const float mib = ec ? 0.0f : static_cast<float>(static_cast<double>(bytes) / (1 << 20));
        char text[128];
        std::snprintf(text, sizeof text, T("Descargando herramientas de compilación: %.0f MB"),
                      static_cast<double>(mib));
        // The download fills the first 80% of the phase: 100 MiB gives 100 / 200 * 0.8 = 0.4, and
        // a larger archive stops at 0.8, leaving the rest for verifying and unpacking.
        const float fraction = std::min(static_cast<float>(mib / kPackMiB * 0.8), 0.8f);
        {
            std::lock_guard lock(mutex);
            state.phase = Toolchain;
            // The toolchain phase starts at 0, so this product is already the overall progress: a
            // fraction of 0.4 becomes 0.04. The comparison keeps the bar from moving backwards.
            if (kStepStart[1] * fraction > state.progress) state.progress = kStepStart[1] * fraction;
            state.message = text;
        }
        // short naps so that the end of the download is noticed at once
        for (int i = 0; i < 10 && !finished && !cancel_requested; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}

// Downloads, verifies, unpacks and searches again, in that order. Each failure sets the error text
// before returning false, so the caller has nothing to add.
bool Installer::fetch_toolchain(fs::path& pack) {
    const fs::path download_dir = text_path(platform::local_app_data()) / "ferrow" / "toolchains" / pin.name;
    set_phase(Toolchain, 0, T("Descargando herramientas de compilación (~200 MB, una sola vez)..."));
    log("Toolchain fijado: " + pin.name + " " + pin.version);
    std::error_code ec;
    fs::create_directories(download_dir, ec);
    const fs::path part_file = download_dir / (archive_name(pin.url) + ".part");
    // A leftover from an interrupted run would make the monitor count old bytes as progress.
    fs::remove(part_file, ec);
    log("Descargando " + pin.url);

    // With --fail an HTTP error becomes a non-zero exit code; otherwise the server's error page
    // would be saved as if it were the archive.
    std::vector<std::string> curl = {"curl", "-L", "--fail", "--retry", "3", "-sS", "-o", part_file.native()};
    if (!pin.ca_file.empty()) curl.insert(curl.end(), {"--cacert", pin.ca_file});
    curl.push_back(pin.url);
    std::atomic<bool> finished{false};
    int result;
    {
        // finish is declared after monitor and so destroyed first: the flag is set, and only then
        // does the jthread destructor join. In the opposite order the join would wait for a flag
        // not yet set.
        std::jthread monitor([&] { monitor_download(finished, part_file); });
        // the monitor is told to stop before it is joined, also if the download step throws
        struct Finish {
            std::atomic<bool>& flag;
            ~Finish() { flag = true; }
        } finish{finished};
        result = run_process(curl, {}, Toolchain);
    }
    // A cancel counts as failure even if curl finished. The text set here is provisional in that
    // case, as fail() replaces it with the cancel text.
    if (result != 0 || cancel_requested) {
        set_error(toolchain_download_failure(result));
        return false;
    }

    set_phase(Toolchain, 0.82f, T("Verificando la descarga..."));
    const std::string digest = platform::sha256_file_hex(part_file);
    // The comparison is exact, so the pinned digest must be in lower case. The length test also
    // rejects a result that is no full digest, whatever the pin holds.
    if (digest.size() != 64 || digest != pin.sha256) {
        fs::remove(part_file, ec);
        log("SHA-256 esperado " + pin.sha256 + ", recibido " + digest);
        set_error(
            T("La descarga de las herramientas llegó dañada o no es la esperada. Vuelve a intentarlo."));
        return false;
    }

    // Unpacked beside the searched folder and moved in only when complete, so that a broken or
    // interrupted unpack never leaves a half pack that a later search would accept.
    set_phase(Toolchain, 0.85f, T("Descomprimiendo herramientas..."));
    const fs::path unpack_dir = download_dir / pin.version;
    // The suffix is added to the folder's own name, giving <name>.unpack next to <name>. Sharing a
    // parent folder lets the finished pack be moved in by a rename.
    fs::path staging = download_dir;
    staging += ".unpack";
    remove_quietly(staging);
    fs::create_directories(staging, ec);
    const int unpacked =
        run_process({"bsdtar", "-xf", part_file.native(), "-C", staging.native()}, {}, Toolchain);
    fs::remove(part_file, ec);
    bool moved = false;
    if (unpacked == 0) {
        // An older unpack of the same version has to go first, or the rename would fail on a
        // folder with content.
        remove_quietly(unpack_dir);
        fs::rename(staging, unpack_dir, ec);
        moved = !ec;
    }
    // After a successful move there is nothing left here; after a failure this discards the
    // partial unpack.
    remove_quietly(staging);
    if (!moved) {
        set_error(T("No se pudo descomprimir el toolchain."));
        return false;
    }

    // The same search as for an installed pack, so a download is accepted under the same rules and
    // may keep its files in a subfolder of the archive.
    pack = find_pack(download_dir, version_numbers(pin.version));
    if (pack.empty()) {
        set_error(T("El toolchain descargado no tiene la forma esperada (python/ y bin/)."));
        return false;
    }
    return true;
}

// The order of the candidates is their priority: the environment variable first, then the local
// data folders, then the profile. The first qualifying pack wins, even if a later folder holds a
// newer one, and the download is the last resort.
bool Installer::ensure_toolchain() {
    const fs::path local = text_path(platform::local_app_data());
    const fs::path profile = text_path(platform::user_profile());
    const fs::path candidates[] = {
        env_path("FERROW_TOOLCHAIN_DIR"),
        local / "ferrow" / "toolchains" / pin.name,
        local / "quillfer" / "toolchains" / pin.name,
        profile / ".local" / "share" / "ferrow" / "toolchains" / pin.name,
        profile / ".local" / "share" / "quillfer" / "toolchains" / pin.name,
    };
    const std::vector<uint32_t> least = version_numbers(pin.version);
    fs::path pack;
    for (const fs::path& folder : candidates) {
        if (folder.empty()) continue;
        pack = find_pack(folder, least);
        if (!pack.empty()) break;
    }
    if (pack.empty() && !fetch_toolchain(pack)) return false;

    // children start in other folders: a pack found through a relative path must not depend on ours
    std::error_code ec;
    // If no absolute path can be formed, the pack is used as it was found.
    if (fs::path absolute = fs::absolute(pack, ec); !ec) pack = absolute.lexically_normal();
    log("Toolchain: " + log_text(pack));
    python_exe = pack / "python" / exe_name("python");
    toolchain_dir = pack;

    const std::string old_path = platform::get_env("PATH").value_or("");
    // The pack's folders go in front so that its cmake and python are found before any others
    // installed on the machine.
    std::string path = (pack / "bin").native() + platform::kPathListSeparator + (pack / "python").native() +
                       platform::kPathListSeparator;
    // An inherited PATH of 32768 bytes or more is left out whole, not cut, since a cut could end
    // in the middle of a folder name.
    if (!old_path.empty() && old_path.size() < kPathValueLimit) path += old_path;
    platform::set_env("PATH", path);
    // This changes the launcher's own environment, which children inherit; a later call also finds
    // this pack through its first candidate.
    platform::set_env("FERROW_TOOLCHAIN_DIR", toolchain_dir.native());
    // Switches Python to its UTF-8 mode, so its text files and output do not depend on the
    // system's code page.
    platform::set_env("PYTHONUTF8", "1");
    set_phase(Toolchain, 1.0f, T("Herramientas listas"));
    return true;
}
