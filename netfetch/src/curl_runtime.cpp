/*
 * Sets up libcurl's global state once per process, after ignoring SIGPIPE; every later call
 * returns the result of that first setup.
 */
#include "netfetch/curl_runtime.h"

#include <curl/curl.h>

#include <csignal>
#include <mutex>

namespace transporter {

bool initialize()
{
    static std::once_flag once;
    static bool initialised = false;
    std::call_once(once, [] {
        std::signal(SIGPIPE, SIG_IGN);
        initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    });
    return initialised;
}

} // namespace transporter
