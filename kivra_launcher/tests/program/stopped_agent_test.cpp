// A call while the agent is stopped: the call starts it once (the program beside the launcher's) and,
// with no answer in its time, gives no value: the page it answers hears a failure. The calls are made by a
// small program in a temporary program folder beside a stub agent that only records its starts.
#include "program/launcher_program.h"

#include <toolbox/config.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <ostream>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct StoppedAgentCase
{
    const char* call;
    const char* outcome;
};

void PrintTo(const StoppedAgentCase& c, std::ostream* out)
{
    *out << c.call;
}

class StoppedAgentTest : public ::testing::TestWithParam<StoppedAgentCase>
{
};

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST_P(StoppedAgentTest, TheCallStartsTheAgentOnceAndFails)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString probe = folder.filePath(QStringLiteral("agent_call_probe"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KIVRA_BIN_DIR "/launcher_agent_call_probe"), probe));
    const QString starts = folder.filePath(QStringLiteral("agent_starts"));
    QFile stub(folder.filePath(QStringLiteral("kivra_agent")));
    ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
    stub.write("#!/bin/sh\necho \"started $*\" >> agent_starts\n");
    stub.close();
    ASSERT_TRUE(stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // The port table names a port that takes no connection: bound here, never listening.
    const int reserved = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(reserved, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::getsockname(reserved, reinterpret_cast<sockaddr*>(&address), &length), 0);
    toolbox::Config::get()->setClientSendPort(ntohs(address.sin_port));

    QProcess call;
    call.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    call.start(probe, { QString::fromLatin1(GetParam().call) });
    ASSERT_TRUE(call.waitForFinished(60000));
    EXPECT_EQ(call.exitCode(), 0);
    EXPECT_EQ(
        QString::fromUtf8(call.readAllStandardOutput()).trimmed(), QString::fromLatin1(GetParam().outcome));

    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(starts) && waited.elapsed() < launcher_program::kHangBoundMs)
        QThread::msleep(50);
    EXPECT_EQ(readAll(starts), QStringLiteral("started \n"));
    ::close(reserved);
}

INSTANTIATE_TEST_SUITE_P(Calls, StoppedAgentTest,
    ::testing::Values(StoppedAgentCase { "launchApp", "failed" },
        StoppedAgentCase { "getEnvVaule", "failed" }, StoppedAgentCase { "getProfileList", "failed" }),
    [](const ::testing::TestParamInfo<StoppedAgentCase>& info) { return std::string(info.param.call); });

} // namespace
