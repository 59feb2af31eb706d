// HTTPS GET on libcurl. The body is capped in the write callback so a hostile server cannot make us
// hold more than about a megabyte.
#include "launcher/platform/https_get.h"

#include <mutex>

#include <curl/curl.h>

namespace platform {
namespace {

struct BodySink {
    std::string* body;
    std::size_t max_bytes;
    bool capped = false;
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const size_t bytes = size * count;
    if (sink->body->size() > sink->max_bytes) {
        // returning less than was offered makes the client stop the transfer
        sink->capped = true;
        return 0;
    }
    sink->body->append(data, bytes);
    return bytes;
}

}  // namespace

void https_global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpsResponse https_get(const HttpsRequest& request) {
    HttpsResponse response;
    if (request.url.rfind("https://", 0) != 0) return response;
    https_global_init();

    CURL* curl = curl_easy_init();
    if (!curl) return response;

    BodySink sink{&response.body, request.max_body_bytes};
    curl_slist* headers = nullptr;
    if (!request.accept.empty()) {
        const std::string accept = "Accept: " + request.accept;
        headers = curl_slist_append(headers, accept.c_str());
    }

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, request.ca_file.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, request.user_agent.c_str());
    if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.stage_timeout_ms);
    // a stall of the transfer for one stage limit ends it, like a per-call receive timeout
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, (request.stage_timeout_ms + 999) / 1000);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && sink.capped)) {
        response.received = status != 0;
        response.status = status;
    } else {
        response.body.clear();
    }

    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return response;
}

}  // namespace platform
