// The build toolchain pack: the pinned release, the search for an installed pack and the reading of
// its descriptor. Fetching and using a pack are Installer members (installer.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The one toolchain release this launcher builds games with.
struct ToolchainPin {
    std::string name;     // folder name under toolchains/
    std::string version;  // the unpack folder's name, and the least descriptor version accepted
    std::string url;      // the release archive; its last path part + ".part" names the download file
    std::string sha256;   // the archive's digest, 64 lower-case hexadecimal digits
    std::string ca_file;  // trusted authorities (PEM) for the download; empty = the system's
};

// The pin the launcher was built with.
ToolchainPin default_toolchain_pin();

// "No se pudo descargar el toolchain (sin internet?). Código <code>." in the interface language.
std::string toolchain_download_failure(int code);

// The environment variable as a path; empty when it is unset, empty, 520 bytes or longer, or not
// well-formed UTF-8.
std::filesystem::path env_path(std::string_view name);

// The numbers of a "version" member of a toolchain descriptor's text; empty when there is none.
std::vector<uint32_t> descriptor_version(std::string_view text);

// The numbers of a dotted version text ("1.0.14" -> 1, 0, 14), digits up to the first other character.
std::vector<uint32_t> version_numbers(std::string_view text);

// The first pack found in folder (up to three levels below it) whose python/python program, bin/cmake
// program and descriptor version of at least `least` are present; empty when none qualifies.
std::filesystem::path find_pack(const std::filesystem::path& folder, const std::vector<uint32_t>& least);
