// Certificates as the running launcher meets them: its page goes to a loopback TLS server whose
// certificate no one trusts. Each run is a new launcher process, so nothing of an earlier decision can
// survive in it; only "-ic" lets that run through. In a private network namespace, like the start-up
// tests; skipped where namespaces cannot be made.
#include "program/launcher_program.h"

#include <testsupport/private_network.h>
#include <testsupport/tls_listener.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

namespace {

using namespace launcher_program;

const QString kRefusedMarker = QStringLiteral("ignore_certicifate_error_tag");
const QString kSwitchMarker = QStringLiteral("ignore_certificate_error_tag");

// One launcher run with the arguments: started, left until `done` holds (bounded), then closed.
void runUntil(AgentSide& side, const ProgramFolder& folder, const QStringList& arguments,
    const std::function<bool()>& done, const std::string& name, Failures& failures)
{
    QProcess launcher;
    startLauncher(launcher, folder, arguments);
    // A run that never gets there says how far it came.
    const bool reached = waitFor(done, kHangBoundMs);
    failures.check(reached,
        reached ? std::string()
                : name + ": never reached (the agent was asked: " + side.askedOperations()
                + "; the launcher's log ends:\n" + folder.logEnd(30) + ")");
    failures.check(side.closeLauncher(launcher), name + ": the launcher did not end with 0");
}

TEST(LauncherCertificateTest, AnUntrustedServerIsReachedOnlyInTheRunStartedWithIc)
{
    testsupport::expectPassedInPrivateNetwork(testsupport::runInPrivateNetwork([]() -> std::string {
        int argc = 1;
        char name[] = "certificate_test";
        char* argv[] = { name, nullptr };
        QCoreApplication application(argc, argv);
        AgentSide side;
        if (const std::string failure = side.start({}); !failure.empty())
            return failure;
        testsupport::TlsListener server;
        if (!server.isReady())
            return "the TLS server is not ready";
        // The launcher's first page sends it straight on to the TLS server.
        side.serveRedirectTo(server.url(QStringLiteral("/probe")));
        ProgramFolder folder;
        Failures failures;
        const auto refusedSeen = [&folder] { return QFile::exists(folder.filePath(kRefusedMarker)); };

        // Refused, and refused again by the next launcher.
        for (const std::string run : { "first run", "restarted run" }) {
            QFile::remove(folder.filePath(kRefusedMarker));
            runUntil(side, folder, {}, refusedSeen, run, failures);
            failures.check(server.paths().isEmpty(), run + ": the server got a request");
            failures.check(refusedSeen(), run + ": no \"ignore_certicifate_error_tag\"");
        }

        const auto probed = [&server] { return server.paths().contains(QStringLiteral("/probe")); };
        runUntil(side, folder, { QStringLiteral("-ic") }, probed, "-ic run", failures);
        failures.check(server.paths().count(QStringLiteral("/probe")) == 1,
            "-ic run: requests " + server.paths().join(' ').toStdString());
        failures.check(!QFile::exists(folder.filePath(kSwitchMarker)), "-ic run: its marker stayed");

        // The switch served its one run.
        QFile::remove(folder.filePath(kRefusedMarker));
        const int before = server.paths().size();
        runUntil(side, folder, {}, refusedSeen, "run after -ic", failures);
        failures.check(server.paths().size() == before, "run after -ic: the server got a request");
        return failures.text();
    }));
}

} // namespace
