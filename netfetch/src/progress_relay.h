#pragma once

#include "netfetch/downloader_req_info.h"

#include <curl/curl.h>

namespace transporter::detail {

// Hands libcurl's download figures to the request's callable; set only when there is one.
void attachProgress(CURL* handle, const ProgressCallback* progress);

} // namespace transporter::detail
