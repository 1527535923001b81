#include "program_folder.h"

#include "toolbox/config.h"

#include <QProcess>

#include <gtest/gtest.h>

using toolbox::Config;

namespace {

QByteArray portsSeenByAnotherProcess(const ProgramFolder& folder)
{
    QByteArray output;
    folder.run({ QStringLiteral("ports") }, &output);
    return output;
}

} // namespace

TEST(PortTable, FirstProgramFillsTheDefaults)
{
    const ProgramFolder folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_EQ(portsSeenByAnotherProcess(folder), "6555 6556 6557 6558\n");

    const Config config;
    EXPECT_EQ(config.serverRecvPort(), 6555);
    EXPECT_EQ(config.serverSendPort(), 6556);
    EXPECT_EQ(config.clientRecvPort(), 6557);
    EXPECT_EQ(config.clientSendPort(), 6558);
    EXPECT_EQ(config.version(), QStringLiteral("4.2.3"));
}

TEST(PortTable, ProgramsReadThePortsTheAgentStored)
{
    const ProgramFolder folder;
    ASSERT_TRUE(folder.isValid());
    Config agent;
    agent.setServerSendPort(41002);
    agent.setClientRecvPort(41003);
    agent.setServerRecvPort(41001);
    agent.setClientSendPort(41004);
    EXPECT_EQ(portsSeenByAnotherProcess(folder), "41001 41002 41003 41004\n");
}

TEST(PortTable, ALaterProgramDoesNotOverwriteStoredPorts)
{
    const ProgramFolder folder;
    ASSERT_TRUE(folder.isValid());
    QProcess agent;
    agent.start(folder.filePath(QStringLiteral("probe")),
        { QStringLiteral("store-ports"), QStringLiteral("42001"), QStringLiteral("42002"),
            QStringLiteral("42003"), QStringLiteral("42004") });
    ASSERT_TRUE(agent.waitForReadyRead(60000));
    ASSERT_EQ(agent.readLine(), "stored\n");

    const Config later;
    EXPECT_EQ(later.serverRecvPort(), 42001);
    EXPECT_EQ(later.serverSendPort(), 42002);
    EXPECT_EQ(later.clientRecvPort(), 42003);
    EXPECT_EQ(later.clientSendPort(), 42004);
    EXPECT_EQ(portsSeenByAnotherProcess(folder), "42001 42002 42003 42004\n");

    agent.closeWriteChannel();
    EXPECT_TRUE(agent.waitForFinished(60000));
}
