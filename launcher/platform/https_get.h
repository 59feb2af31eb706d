// One HTTPS GET through the platform's client: certificate checks always on, https only (also for
// redirects), a time limit on every stage, and a cap on the body kept in memory.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

struct HttpsRequest {
    std::string url;  // must start with "https://"
    std::string user_agent;
    std::string accept;            // the Accept header's value; empty sends none
    long stage_timeout_ms = 5000;  // connect (with name lookup) and every stall while sending or receiving
    std::size_t max_body_bytes = 1048575;  // reading stops once the body holds more than this
    std::string ca_file;                   // a PEM bundle of trusted authorities; empty = the system's
};

struct HttpsResponse {
    bool received = false;  // a status line arrived (the body may still have been cut short)
    long status = 0;        // 0 when none arrived
    std::string body;
};

// Starts the client library once; call it on the main thread before any other thread may use it.
void https_global_init();

// Performs the request; never throws. Proxy settings come from the usual environment variables.
HttpsResponse https_get(const HttpsRequest& request);

}  // namespace platform
