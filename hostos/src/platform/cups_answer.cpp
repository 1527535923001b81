#include "platform/cups_answer.h"

namespace hostos::platform {
namespace {

// How many times a request goes to a server that keeps asking who asks, before it counts as refused.
constexpr int kAskRounds = 3;

// The IPP status libcups gives a request that got no IPP answer.
ipp_status_t statusOf(http_status_t answered)
{
    if (answered == HTTP_STATUS_NOT_FOUND)
        return IPP_STATUS_ERROR_NOT_FOUND;
    return answered == HTTP_STATUS_ERROR ? IPP_STATUS_ERROR_INTERNAL : IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

// The IPP reader's source: the body's bytes as httpRead2 reads them, waiting as the callback says.
ssize_t readBody(void* http, ipp_uchar_t* buffer, size_t length)
{
    size_t read = 0;
    while (read < length) {
        const ssize_t bytes
            = httpRead2(static_cast<http_t*>(http), reinterpret_cast<char*>(buffer) + read, length - read);
        if (bytes <= 0)
            break;
        read += static_cast<size_t>(bytes);
    }
    return read > 0 ? static_cast<ssize_t>(read) : -1;
}

IppPtr readAnswer(http_t* http, http_status_t& answered, ipp_status_t& status)
{
    answered = HTTP_STATUS_ERROR;
    status = IPP_STATUS_ERROR_INTERNAL;
    const http_state_t state = httpGetState(http);
    if (state != HTTP_STATE_POST_RECV && state != HTTP_STATE_POST_SEND)
        return nullptr;
    // A request of no given length (a document) ends with an empty chunk.
    if (httpIsChunked(http) && httpWrite2(http, "", 0) < 0)
        return nullptr;
    do
        answered = httpUpdate(http);
    while (answered == HTTP_STATUS_CONTINUE);
    if (answered != HTTP_STATUS_OK) {
        httpFlush(http);
        status = statusOf(answered);
        return nullptr;
    }
    IppPtr answer(ippNew());
    const ipp_state_t read = ippReadIO(http, readBody, 1, nullptr, answer.get());
    // What is left of the answer goes, so that the connection is ready for the next request.
    if (httpGetState(http) != HTTP_STATE_WAITING)
        httpFlush(http);
    if (read != IPP_STATE_DATA)
        return nullptr;
    status = ippGetStatusCode(answer.get());
    return answer;
}

} // namespace

IppPtr askCups(http_t* http, ipp_t* request, const char* resource, ipp_status_t& status)
{
    const IppPtr asked(request);
    for (int round = 1;; ++round) {
        const http_status_t sent = cupsSendRequest(http, request, resource, ippLength(request));
        if (sent != HTTP_STATUS_CONTINUE && sent != HTTP_STATUS_OK) {
            status = statusOf(sent);
            return nullptr;
        }
        http_status_t answered = HTTP_STATUS_ERROR;
        IppPtr answer = readAnswer(http, answered, status);
        // A server whose policy for the operation wants to know who asks says so in place of the answer:
        // as with cupsDoRequest, libcups authenticates the connection and the request goes again.
        if (answer || answered != HTTP_STATUS_UNAUTHORIZED || round == kAskRounds
            || cupsDoAuthentication(http, "POST", resource) != 0)
            return answer;
    }
}

IppPtr readCupsAnswer(http_t* http, ipp_status_t& status)
{
    http_status_t answered = HTTP_STATUS_ERROR;
    return readAnswer(http, answered, status);
}

} // namespace hostos::platform
