#pragma once

#include "platform/tcp_send_queue.h"
#include "testsupport/hang_bound.h"
#include "testsupport/loopback_printer.h"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <QString>

#include <chrono>
#include <memory>
#include <thread>

// Where CUPS says the job stands: its state, the reasons and the message of its printer, for a failure to
// name; what CUPS could not be asked says so.
inline std::string cupsJobReport(int jobId)
{
    http_t* const http
        = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    if (!http)
        return "CUPS could not be reached";
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const QByteArray jobUri = "ipp://localhost/jobs/" + QByteArray::number(jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, jobUri.constData());
    static const char* const kAttributes[]
        = { "job-state", "job-state-reasons", "job-printer-state-message" };
    ippAddStrings(
        request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, kAttributes);
    ipp_t* const response = cupsDoRequest(http, request, "/jobs/");
    std::string report = "job " + std::to_string(jobId);
    if (!response) {
        report += ": CUPS did not answer";
    } else {
        for (ipp_attribute_t* attribute = ippFirstAttribute(response); attribute;
             attribute = ippNextAttribute(response)) {
            if (ippGetGroupTag(attribute) != IPP_TAG_JOB || !ippGetName(attribute))
                continue;
            char value[256];
            ippAttributeString(attribute, value, sizeof value);
            report += std::string(", ") + ippGetName(attribute) + "=" + value;
        }
    }
    ippDelete(response);
    httpClose(http);
    return report;
}

// Until CUPS's backend handed this host's network stack more than the printer, which stopped reading,
// took in: the receipt is in print. A failure says where CUPS has the job and how many connections the
// printer took.
inline ::testing::AssertionResult hostHoldsBytesFor(const testsupport::LoopbackPrinter& printer, int jobId)
{
    const auto guard = std::chrono::steady_clock::now() + testsupport::kHangBound;
    while (hostos::platform::unsentBytesTo(QStringLiteral("127.0.0.1"), printer.port()) == 0) {
        if (std::chrono::steady_clock::now() > guard) {
            return ::testing::AssertionFailure()
                << "the backend never filled its send queue: " << cupsJobReport(jobId)
                << "; the printer took " << printer.connectionCount() << " connections";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ::testing::AssertionSuccess();
}
