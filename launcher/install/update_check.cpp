// The release check. Its state lives in storage that is never destroyed: the detached check thread
// may still be running while the program exits, and must not touch a destroyed mutex.
#include "launcher/install/update_check.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "launcher/platform/https_get.h"

namespace {

// Fetches the latest release on a detached thread and hands a newer one to a polling caller.
// start_update_check copies the endpoints and launches run_check, which fetches, parses, compares
// versions and checks the page address before it publishes into the shared CheckState. poll_update
// reads that state under the same mutex, so it can be called at any moment. Endpoints have to be
// set before the start, because the thread works on its own copy.
constexpr const char* kUserAgent = "VexmoorAshcrown-launcher";
constexpr const char* kAccept = "application/vnd.github+json";
constexpr long kStageTimeoutMs = 5000;
constexpr std::size_t kMaxBodyBytes = 1048575;

struct CheckState {
    std::mutex mutex;  // guards everything below
    UpdateEndpoints endpoints;
    UpdateInfo info;
    bool ready = false;
    bool delivered = false;
};

std::atomic<bool> g_started{false};

CheckState& g_state() {
    static CheckState* state = new CheckState;  // never deleted, on purpose (see the file comment)
    return *state;
}

void run_check(std::string slug, std::string current_version, UpdateEndpoints endpoints) {
    platform::HttpsRequest request;
    request.url = endpoints.api_origin + "/repos/" + slug + "/releases/latest";
    request.user_agent = kUserAgent;
    request.accept = kAccept;
    request.stage_timeout_ms = kStageTimeoutMs;
    request.max_body_bytes = kMaxBodyBytes;
    request.ca_file = endpoints.ca_file;

    const platform::HttpsResponse response = platform::https_get(request);
    if (!response.received || response.status != 200) return;

    // Filled locally, so a half-parsed or rejected release never reaches the shared state. The
    // lock is taken only for the final copy, and poll_update never waits for the network.
    UpdateInfo found;
    if (!parse_latest_release(response.body, found)) return;
    if (!version_newer(found.tag_name, current_version)) return;
    // only a page of this very repository on the service's own site is ever opened
    if (!found.html_url.starts_with(endpoints.web_origin + "/" + slug + "/")) return;

    CheckState& state = g_state();
    std::lock_guard lock(state.mutex);
    state.info = found;
    state.ready = true;
}

}  // namespace

void set_update_endpoints(const UpdateEndpoints& endpoints) {
    CheckState& state = g_state();
    std::lock_guard lock(state.mutex);
    state.endpoints = endpoints;
}

void start_update_check(const std::string& slug, const std::string& current_version) {
    // The exchange lets one of several simultaneous callers through. It comes before the test for
    // empty arguments, so a call with an empty slug uses up the process's single start.
    if (g_started.exchange(true)) return;
    if (slug.empty() || current_version.empty()) return;

    UpdateEndpoints endpoints;
    {
        CheckState& state = g_state();
        std::lock_guard lock(state.mutex);
        endpoints = state.endpoints;
    }
    platform::https_global_init();  // before the thread exists
    // std::thread copies the strings, so the caller's references may end before run_check does.
    std::thread(run_check, slug, current_version, std::move(endpoints)).detach();
}

bool poll_update(UpdateInfo& info) {
    CheckState& state = g_state();
    std::lock_guard lock(state.mutex);
    if (!state.ready || state.delivered) return false;
    state.delivered = true;
    info = state.info;
    return true;
}

std::vector<uint32_t> parts(std::string_view text) {
    std::vector<uint32_t> numbers;
    size_t i = 0;
    if (i < text.size() && (text[i] == 'v' || text[i] == 'V')) ++i;
    auto is_digit = [&](size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    while (numbers.size() < 4 && is_digit(i)) {
        uint64_t value = 0;
        for (; is_digit(i); ++i) {
            value = value * 10 + static_cast<uint64_t>(text[i] - '0');
            // Clamping after each digit keeps the next step in range: 4294967295 * 10 + 9 is far
            // below the 64-bit limit.
            if (value > UINT32_MAX) value = UINT32_MAX;  // a network text must not overflow us
        }
        numbers.push_back(static_cast<uint32_t>(value));
        // A number counts even when the text after it ends the scan: "v1.2.3-beta" gives 1, 2, 3
        // and "1." gives 1.
        if (i >= text.size() || text[i] != '.') break;
        ++i;
        if (i >= text.size()) break;
    }
    return numbers;
}

bool version_newer(std::string_view a, std::string_view b) {
    std::vector<uint32_t> pa = parts(a);
    std::vector<uint32_t> pb = parts(b);
    // Text without a leading number is never newer and never older, so an unreadable tag is not
    // offered.
    if (pa.empty() || pb.empty()) return false;
    // Vectors compare element by element and a longer one wins a tie, so without the padding
    // "1.2.0" would count as newer than "1.2". As numbers, 1.10 is above 1.9.
    pa.resize(4, 0);
    pb.resize(4, 0);
    return pa > pb;
}

bool json_string(std::string_view text, std::string_view key, std::string& out) {
    // appended, not "\"" + std::string(key): optimising g++ 12 warns falsely (-Wrestrict) about that
    std::string quoted = "\"";
    quoted.append(key).append("\"");
    const size_t key_at = text.find(quoted);
    if (key_at == std::string_view::npos) return false;
    const size_t colon = text.find(':', key_at + quoted.size());
    if (colon == std::string_view::npos) return false;
    const size_t open = text.find('"', colon);
    if (open == std::string_view::npos || open + 1 >= text.size()) return false;
    const size_t close = text.find('"', open + 1);
    if (close == std::string_view::npos) return false;
    out = std::string(text.substr(open + 1, close - open - 1));
    return true;
}

bool parse_latest_release(std::string_view body, UpdateInfo& info) {
    // A missing html_url leaves the tag already stored in info, so its contents count only when
    // the result is true.
    if (!json_string(body, "tag_name", info.tag_name)) return false;
    return json_string(body, "html_url", info.html_url);
}
