// The launcher started from a folder of someone else's making (as from /tmp, where any account can leave
// files): its marker files and its log are the program folder's, and a link or a marker left for it is
// neither followed nor taken as a flag, there or in the program folder (where the links stand in for
// files another account could leave in a folder open to it). In a private network namespace,
// like the start-up tests; skipped where namespaces cannot be made.
#include "program/launcher_program.h"

#include <testsupport/private_network.h>
#include <testsupport/tls_listener.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

namespace {

using namespace launcher_program;

const QString kRefusedMarker = QStringLiteral("ignore_certicifate_error_tag");
const QByteArray kVictimBytes = "a file of the merchant's\n";

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Every entry of the folder: a link as "-> target", a file as its bytes.
QMap<QString, QByteArray> folderState(const QString& folder)
{
    QMap<QString, QByteArray> state;
    for (const QFileInfo& entry :
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
        state.insert(entry.fileName(),
            entry.isSymLink() ? "-> " + QFile::encodeName(entry.symLinkTarget())
                              : readFile(entry.filePath()));
    return state;
}

TEST(LauncherWorkingFolderTest, NothingIsReadOrWrittenWhereTheLauncherWasStartedFrom)
{
    testsupport::expectPassedInPrivateNetwork(testsupport::runInPrivateNetwork([]() -> std::string {
        int argc = 1;
        char name[] = "working_folder_test";
        char* argv[] = { name, nullptr };
        QCoreApplication application(argc, argv);
        AgentSide side;
        if (const std::string failure = side.start({}); !failure.empty())
            return failure;
        // The page goes straight on to a server whose certificate nobody trusts: only a run that takes
        // the certificate-error marker as set reaches it.
        testsupport::TlsListener server;
        if (!server.isReady())
            return "the TLS server is not ready";
        side.serveRedirectTo(server.url(QStringLiteral("/probe")));
        ProgramFolder folder;
        QTemporaryDir planted;
        if (!folder.ok() || !planted.isValid())
            return "no folders";

        const QString victim = planted.filePath(QStringLiteral("victim"));
        const QString ownVictim = folder.filePath(QStringLiteral("victim"));
        Failures failures;
        failures.check(writeFile(victim, kVictimBytes) && writeFile(ownVictim, kVictimBytes)
                && writeFile(planted.filePath(QStringLiteral("debug_launcher_tag")), QByteArray())
                && writeFile(planted.filePath(QStringLiteral("ignore_certificate_error_tag")), QByteArray())
                && QFile::link(victim, planted.filePath(QStringLiteral("launcher_log")))
                && QFile::link(victim, planted.filePath(kRefusedMarker))
                && QFile::link(ownVictim, folder.filePath(QStringLiteral("launcher_log")))
                && QFile::link(ownVictim, folder.filePath(QStringLiteral("ignore_certificate_error_tag"))),
            "could not plant the files");
        const QMap<QString, QByteArray> plantedBefore = folderState(planted.path());

        QProcess launcher;
        startLauncher(launcher, folder, {}, QStringLiteral("offscreen"), planted.path());
        const auto refusedOrReached = [&] {
            return QFileInfo(folder.filePath(kRefusedMarker)).isFile() || !server.paths().isEmpty();
        };
        failures.check(
            waitFor(refusedOrReached, kHangBoundMs), "the page neither refused nor reached the server");
        failures.check(side.closeLauncher(launcher), "the launcher did not end with 0");

        failures.check(server.paths().isEmpty(), "a marker left for the launcher was taken as set");
        failures.check(folderState(planted.path()) == plantedBefore, "the starting folder was changed");
        failures.check(QFileInfo(folder.filePath(kRefusedMarker)).isFile()
                && !QFileInfo(folder.filePath(kRefusedMarker)).isSymLink(),
            "the refusal was not marked in the program folder");
        failures.check(QFileInfo(folder.filePath(QStringLiteral("launcher_log"))).isSymLink()
                && readFile(ownVictim) == kVictimBytes,
            "the log went through the link in the program folder");
        return failures.text();
    }));
}

} // namespace
