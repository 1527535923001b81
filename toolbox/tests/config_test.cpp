/*
 * Tests the port table that Config keeps in the private runtime folder. The first program fills in
 * the default ports, and stored ports are shared with other processes through a probe program.
 * Unsafe table files are refused with one log entry and are never used or written. The table
 * itself is an owner-only file of 16 bytes.
 */
#include "program_folder.h"

#include "toolbox/config.h"
#include "toolbox/log/logger.h"

#include <hostos/runtime_folder.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using toolbox::Config;

namespace {

// Runs the probe program in the test folder with the ports argument and returns what it prints, so
// the table is read by a process other than this one.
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
    // The probe answers with the four ports in this order: server receive, server send, client
    // receive, client send, as the Config checks below confirm.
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
    // The setters are called in mixed order, and each stores its own slot, as the probe's ordered
    // answer shows.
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
    // The agent prints stored once it has written the table, and it is still running while the
    // later Config reads that table.
    ASSERT_TRUE(agent.waitForReadyRead(60000));
    ASSERT_EQ(agent.readLine(), "stored\n");

    const Config later;
    EXPECT_EQ(later.serverRecvPort(), 42001);
    EXPECT_EQ(later.serverSendPort(), 42002);
    EXPECT_EQ(later.clientRecvPort(), 42003);
    EXPECT_EQ(later.clientSendPort(), 42004);
    EXPECT_EQ(portsSeenByAnotherProcess(folder), "42001 42002 42003 42004\n");

    // The agent's input is closed first, and the agent is then expected to finish.
    agent.closeWriteChannel();
    EXPECT_TRUE(agent.waitForFinished(60000));
}

namespace {

// A full table of 16 bytes, the size the owner-only table has; the planting functions below write
// it in unsafe forms.
const QByteArray kStoredPorts("\x29\xa0\x00\x00\x2a\xa0\x00\x00\x2b\xa0\x00\x00\x2c\xa0\x00\x00", 16);

QString tablePath()
{
    return hostos::privateRuntimeFolder() + QStringLiteral("/Dumel_Kivra_PORT_LIST");
}

bool writeTable(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size()
        && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QByteArray readTable(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Entries of the process log made while the object lives.
class LogEntries
{
public:
    LogEntries()
    {
        // Adds the error type to the logger's types before connecting to its log signal.
        toolbox::log::Logger::get()->loggerTypeManager() << QStringLiteral("error");
        connection_ = QObject::connect(toolbox::log::Logger::get(),
            qOverload<const QString&>(&toolbox::log::Logger::log),
            [this](const QString& entry) { entries_ << entry; });
    }
    // Disconnecting keeps the logger from calling into a destroyed object, since the lambda
    // captures this.
    ~LogEntries() { QObject::disconnect(connection_); }
    QStringList entries() const { return entries_; }

private:
    QMetaObject::Connection connection_;
    QStringList entries_;
};

struct UnsafeTable
{
    const char* name;
    // Plants the table file holding kStoredPorts in some unsafe form; false when this system can't.
    bool (*plant)(const QString& path);
    const char* reason;
};

bool openToEveryone(const QString& path)
{
    return writeTable(path, kStoredPorts) && ::chmod(QFile::encodeName(path).constData(), 0666) == 0;
}

bool ownedByAnotherUser(const QString& path)
{
    // Without the right to change owners, chown fails, plant returns false, and the case is
    // skipped.
    return writeTable(path, kStoredPorts) && ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
}

bool truncated(const QString& path)
{
    // Only the first 8 of the 16 bytes.
    return writeTable(path, kStoredPorts.left(8));
}

bool symbolicLink(const QString& path)
{
    const QString target = path + QStringLiteral(".elsewhere");
    // The link's target holds a full table, so only the link itself makes the file unsafe.
    return writeTable(target, kStoredPorts) && QFile::link(target, path);
}

// Lets gtest print a parameter by its name instead of by its raw bytes.
void PrintTo(const UnsafeTable& table, std::ostream* out)
{
    *out << table.name;
}

class PortTableRefused : public ::testing::TestWithParam<UnsafeTable>
{
};

} // namespace

TEST_P(PortTableRefused, IsLoggedAndNeverUsed)
{
    const ProgramFolder folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = tablePath();
    ASSERT_FALSE(hostos::privateRuntimeFolder().isEmpty());
    // The runtime folder is the process's: a case before may have left its table there, another's.
    QFile::remove(path);
    if (!GetParam().plant(path))
        GTEST_SKIP() << "cannot make such a file here (needs root for another owner)";
    // Kept to show afterwards that the refused table was left byte for byte as planted.
    const QByteArray planted = readTable(path);

    LogEntries log;
    Config config;
    // Config falls back to the default ports, just as it does with no table at all.
    EXPECT_EQ(config.serverRecvPort(), 6555);
    EXPECT_EQ(config.serverSendPort(), 6556);
    EXPECT_EQ(config.clientRecvPort(), 6557);
    EXPECT_EQ(config.clientSendPort(), 6558);
    config.setClientSendPort(43004);
    EXPECT_EQ(readTable(path), planted) << "nothing is written into a refused table";
    // Exactly one entry, naming the path and the case's reason between tabs.
    ASSERT_EQ(log.entries().size(), 1);
    EXPECT_TRUE(log.entries().front().contains(
        QStringLiteral("port table refused:\t") + path + '\t' + QString::fromLatin1(GetParam().reason)))
        << log.entries().front().toStdString();

    // Another process refuses the same file and also sees the defaults.
    EXPECT_EQ(portsSeenByAnotherProcess(folder), "6555 6556 6557 6558\n");
}

// Each case is named by its name field, so results read as Config/PortTableRefused.Truncated and
// so on.
INSTANTIATE_TEST_SUITE_P(Config, PortTableRefused,
    ::testing::Values(UnsafeTable { "OpenToEveryone", openToEveryone, "readable or writable by others" },
        UnsafeTable { "OwnedByAnotherUser", ownedByAnotherUser, "owned by another user" },
        UnsafeTable { "Truncated", truncated, "not a port table" },
        UnsafeTable { "SymbolicLink", symbolicLink, "a symbolic link" }),
    [](const ::testing::TestParamInfo<UnsafeTable>& info) { return std::string(info.param.name); });

TEST(PortTable, IsAFileOfTheOwnerOnlyInThePrivateRuntimeFolder)
{
    const Config config;
    struct stat table
    {
    };
    // lstat is used so that a symbolic link would show as a link rather than as the file it points
    // to.
    ASSERT_EQ(::lstat(QFile::encodeName(tablePath()).constData(), &table), 0);
    EXPECT_TRUE(S_ISREG(table.st_mode));
    EXPECT_EQ(table.st_mode & 07777, 0600u);
    EXPECT_EQ(table.st_uid, ::geteuid());
    EXPECT_EQ(table.st_size, 16);
    struct stat folder
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(hostos::privateRuntimeFolder()).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
}
