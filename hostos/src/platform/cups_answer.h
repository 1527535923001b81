#pragma once

#include <cups/cups.h>

#include <memory>

namespace hostos::platform {

struct IppDeleter
{
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using IppPtr = std::unique_ptr<ipp_t, IppDeleter>;

// Requests to CUPS on a connection whose waits are bounded by a time-out callback (httpSetTimeout with a
// short time-out and a callback that says whether to go on waiting). libcups asks the callback whenever
// a wait for an answer's head runs out, but reads an answer's body with waits of the bare time-out that
// never ask it. CUPS writes an answer's head and its body apart, and a busy CUPS now and then lets more
// than a tenth of a second pass between them: libcups then failed a request that CUPS had carried out
// (a job made, its receipt answered not printed). Here the body is read with waits that ask the callback,
// as the head is.

// The request as cupsDoRequest makes it, the answer read as readCupsAnswer reads it. Takes the request
// and frees it. Null when no IPP answer came; `status` is the answer's IPP status, or says why none came.
IppPtr askCups(http_t* http, ipp_t* request, const char* resource, ipp_status_t& status);

// The answer to the request sent on `http` (cupsSendRequest, or cupsStartDocument and its data), read as
// cupsGetResponse reads it. Null and `status` as askCups.
IppPtr readCupsAnswer(http_t* http, ipp_status_t& status);

} // namespace hostos::platform
