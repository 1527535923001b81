#pragma once

#include "../scoped_environment_variable.h"
#include "testsupport/private_cups_server.h"

#include <cups/cups.h>

#include <optional>

// While it lives, the test process prints on a CUPS server of its own: a test may stop that server, and
// nothing the tests running beside it do to the shared server (its queues, its jobs, its load) reaches
// it. The thread that makes it, the queue tools and every thread that first talks to CUPS afterwards use
// it. Make it before the test's queues and end it after them, on the test's thread.
class OwnCupsServer
{
public:
    explicit OwnCupsServer(testsupport::PrivateCupsServer::Authentication authentication
        = testsupport::PrivateCupsServer::Authentication::Nobody)
        : cups_(authentication)
    {
        if (!cups_.isRunning())
            return;
        server_.emplace("CUPS_SERVER", cups_.socketPath());
        // libcups keeps the server per thread: this one reads the variable again.
        cupsSetServer(nullptr);
    }
    ~OwnCupsServer()
    {
        cups_.wake();
        server_.reset();
        cupsSetServer(nullptr);
    }
    OwnCupsServer(const OwnCupsServer&) = delete;
    OwnCupsServer& operator=(const OwnCupsServer&) = delete;

    testsupport::PrivateCupsServer& daemon() { return cups_; }

private:
    testsupport::PrivateCupsServer cups_;
    std::optional<ScopedEnvironmentVariable> server_;
};
