// Looks once per process, on a thread of its own, for a newer release of the launcher on the
// code-hosting service. Every failure is silent: the interface simply never hears of a release.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct UpdateInfo {
    std::string tag_name;  // shown as the new version
    std::string html_url;  // the release's web page
};

// Where the check asks and which release pages it accepts. Defaults are the real service's.
struct UpdateEndpoints {
    std::string api_origin = "https://api.github.com";
    std::string web_origin = "https://github.com";
    std::string ca_file;  // trusted authorities (PEM); empty = the system's
};

// Replaces the endpoints; takes effect for a check started afterwards.
void set_update_endpoints(const UpdateEndpoints& endpoints);

// Starts the check once per process (later calls do nothing) and returns at once.
void start_update_check(const std::string& slug, const std::string& current_version);

// True exactly once, on the first call after a newer release was found; then `info` holds it.
bool poll_update(UpdateInfo& info);

// True when version text `a` is newer than `b` (leading 'v', up to four numbers; the rest ignored).
bool version_newer(std::string_view a, std::string_view b);

// Fills both fields from a release's JSON; true when both were found.
bool parse_latest_release(std::string_view body, UpdateInfo& info);

// The leading numbers of a version text, at most four; each saturates at 2^32 - 1.
std::vector<uint32_t> parts(std::string_view text);

// The first string value after the quoted key, by plain text search (no escapes decoded).
bool json_string(std::string_view text, std::string_view key, std::string& out);
