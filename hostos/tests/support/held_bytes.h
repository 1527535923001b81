#pragma once

#include "platform/tcp_send_queue.h"
#include "testsupport/hang_bound.h"
#include "testsupport/loopback_printer.h"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <QString>

#include <chrono>
#include <ctime>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

// A text on one line: a failure's message that a runner keeps line by line stays whole.
inline std::string oneLine(std::string text)
{
    for (char& c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return text;
}

// Where CUPS says the job stands: its state, the reasons and the message of its printer (what the backend
// last said: "connecting to printer", a retry it waits for), when CUPS made it and started it, for a
// failure to name; what CUPS could not be asked says so. One line.
inline std::string cupsJobReport(int jobId)
{
    http_t* const http
        = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    if (!http)
        return "CUPS could not be reached";
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const QByteArray jobUri = "ipp://localhost/jobs/" + QByteArray::number(jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, jobUri.constData());
    static const char* const kAttributes[] = { "job-state", "job-state-reasons", "job-printer-state-message",
        "job-printer-state-reasons", "time-at-creation", "time-at-processing" };
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
        static_cast<int>(std::size(kAttributes)), nullptr, kAttributes);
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
        report += ", now=" + std::to_string(static_cast<long long>(std::time(nullptr)));
    }
    ippDelete(response);
    httpClose(http);
    return oneLine(report);
}

// What the printer took: its connections, when each came and whether it is still open, and the bytes this
// host still holds for it. One line.
inline std::string printerReport(const testsupport::LoopbackPrinter& printer)
{
    const auto now = std::chrono::steady_clock::now();
    const auto ago = [now](std::chrono::steady_clock::time_point at) {
        return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now - at).count());
    };
    std::string report = "the printer took " + std::to_string(printer.connectionCount()) + " connections (";
    std::string separator;
    for (const testsupport::LoopbackPrinter::Session& session : printer.sessions()) {
        report += separator + "came " + ago(session.accepted) + " ms ago, "
            + (session.closed == std::chrono::steady_clock::time_point::max()
                    ? std::string("open")
                    : "closed " + ago(session.closed) + " ms ago");
        separator = "; ";
    }
    report += "), " + std::to_string(printer.documentCount()) + " documents whole, and this host holds "
        + std::to_string(hostos::platform::unsentBytesTo(QStringLiteral("127.0.0.1"), printer.port()))
        + " bytes for it";
    return oneLine(report);
}

// Until CUPS's backend handed this host's network stack more than the printer, which stopped reading,
// took in: the receipt is in print. A failure says, on one line, how long it waited, where CUPS has the
// job and what the printer took.
inline ::testing::AssertionResult hostHoldsBytesFor(const testsupport::LoopbackPrinter& printer, int jobId)
{
    const auto start = std::chrono::steady_clock::now();
    const auto guard = start + testsupport::kHangBound;
    while (hostos::platform::unsentBytesTo(QStringLiteral("127.0.0.1"), printer.port()) == 0) {
        if (std::chrono::steady_clock::now() > guard) {
            return ::testing::AssertionFailure()
                << "the backend never filled its send queue in "
                << std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - start)
                       .count()
                << " ms: " << cupsJobReport(jobId) << "; " << printerReport(printer);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ::testing::AssertionSuccess();
}
