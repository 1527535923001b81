/*
 * Tests the logger and its entries: the exact bytes of an entry, what reaches the file around
 * startWork and stopWork, and how a NormalLog turns values into text. A Logger writes only the
 * types handed to loggerTypeManager(), starts on one path with startWork, takes entries through
 * log from any thread, and a log thread writes them until stopWork. Entries logged before the
 * start are kept and written once the log starts, and entries logged after the stop are dropped.
 * Further cases cover queued entries at process exit, recovery after a failed write, refusing a
 * planted link, FIFO or foreign file, and the length bound on long texts.
 */
#include "toolbox/log/logger.h"
#include "toolbox/log/normal_log.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace toolbox::log;

namespace {

// The rule of 44 "=" that closes each entry, and the entry's time as a pattern: month-day style
// pairs and milliseconds, no year.
const QString kRule(44, QLatin1Char('='));
const QString kTime = QStringLiteral("\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}");

// Each test gets its own temporary folder and a logger with four types enabled; SetUp does not
// start the logger, so each test picks when startWork runs.
class Log : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp ends the test before its body runs when no folder could be made.
        ASSERT_TRUE(folder_.isValid());
        logger_.loggerTypeManager() << QStringList { "error", "warning", "function", "message" };
    }

    QString logPath() const { return folder_.filePath(QStringLiteral("service_log")); }

    QByteArray logBytes() const
    {
        QFile file(logPath());
        // A missing file reads as empty, so a refused or never-started log compares as no bytes
        // rather than failing the test.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder_;
    Logger logger_;
};

// The bytes one entry takes in the file, its time as a pattern.
QString entryPattern(const QString& type, const QString& file, const QString& line, const QString& content)
{
    // An entry is a type line, a time line, a Position line of file and line number, the content,
    // the rule, then "\n\n\r\n"; file and content are escaped because they are matched as literal
    // text.
    return QStringLiteral("type:\t") + type + "\ntime:\t" + kTime + "\nPosition:\t"
        + QRegularExpression::escape(file) + "\t" + line + "\n" + QRegularExpression::escape(content) + "\n"
        + kRule + "\n\n\r\n";
}

} // namespace

TEST_F(Log, EntryBytes)
{
    ASSERT_TRUE(logger_.startWork(logPath()));
    logger_.log(QStringLiteral("message"), QVariant(QStringLiteral("printer\t3 é")), QStringLiteral("src/a"),
        QStringLiteral("12"));
    logger_.log(QStringLiteral("error"), QVariant(QString()), QStringLiteral("src/b"), QStringLiteral("7"));
    ASSERT_TRUE(logger_.stopWork());

    const QString text = QString::fromUtf8(logBytes());
    // \A and \z anchor the pattern to the whole file, so any byte beyond the two entries fails the
    // match.
    const QRegularExpression whole(QStringLiteral("\\A")
        + entryPattern("message", "src/a", "12", "printer\t3 é")
        + entryPattern("error", "src/b", "7", QString()) + QStringLiteral("\\z"));
    EXPECT_TRUE(whole.match(text).hasMatch()) << text.toStdString();
    // Empty content still writes its own empty line between Position and the rule.
    EXPECT_TRUE(text.contains(QStringLiteral("Position:\tsrc/b\t7\n\n") + kRule));
    // The file opens with no UTF-8 byte order mark.
    EXPECT_FALSE(logBytes().startsWith("\xEF\xBB\xBF"));
}

TEST_F(Log, EverythingLoggedBeforeStopIsWritten)
{
    logger_.log(QStringLiteral("message"), QVariant(QStringLiteral("early")), QStringLiteral("f"),
        QStringLiteral("1"));
    ASSERT_TRUE(logger_.startWork(logPath()));

    constexpr int kThreads = 4;
    constexpr int kEntriesPerThread = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kEntriesPerThread; ++i)
                logger_.log(
                    QStringLiteral("function"), QVariant(i), QStringLiteral("thread"), QString::number(t));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_TRUE(logger_.stopWork());

    const QByteArray written = logBytes();
    // 1 early entry plus 4 threads of 500 each: 2001 entries, none lost or doubled under
    // concurrent log calls.
    EXPECT_EQ(written.count("type:\t"), 1 + kThreads * kEntriesPerThread);
    EXPECT_TRUE(written.startsWith("type:\tmessage"));
    EXPECT_TRUE(written.contains("\nearly\n"));
    EXPECT_TRUE(written.endsWith("\n\n\r\n"));

    // After stopWork a log call writes nothing, so the file stays byte for byte as it was.
    logger_.log(QStringLiteral("message"), QVariant(QStringLiteral("late")), QStringLiteral("f"),
        QStringLiteral("2"));
    EXPECT_EQ(logBytes(), written);
}

// A program that ends without stopping its log (a test process, a path that leaves through exit()) has its
// last entries written while its statics are destroyed, Qt's text codecs among them: every entry reaches
// the file, and the process ends normally.
TEST_F(Log, EntriesStillQueuedWhenTheProcessEndsAreWritten)
{
    constexpr int kEntries = 5000;
    QProcess probe;
    probe.setStandardOutputFile(QProcess::nullDevice());
    probe.setStandardErrorFile(QProcess::nullDevice());
    // The probe program is found in the folder the build names in KIVRA_BIN_DIR; it gets the log's
    // path and the number of entries to log.
    probe.start(
        QStringLiteral(KIVRA_BIN_DIR "/toolbox_log_exit_probe"), { logPath(), QString::number(kEntries) });
    ASSERT_TRUE(probe.waitForFinished(120000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    const QByteArray written = logBytes();
    EXPECT_EQ(written.count("type:\t"), kEntries);
    // The last entry, index 4999, holds "é", so it is only found if the text was still encoded
    // correctly while the probe's statics were being destroyed.
    EXPECT_TRUE(written.contains(QStringLiteral("\nentry %1 é\n").arg(kEntries - 1).toUtf8()));
}

namespace {

// What the log thread has handed to the debug output, which it does right after each write.
std::mutex writtenMutex;
std::condition_variable writtenChanged;
QStringList writtenEntries;

// Installed as Qt's message handler in the child; it records each message and wakes any waiter
// while holding the lock.
void recordWritten(QtMsgType, const QMessageLogContext&, const QString& message)
{
    const std::lock_guard<std::mutex> lock(writtenMutex);
    writtenEntries << message;
    writtenChanged.notify_all();
}

// A liveness bound only: the entry is written as soon as the log thread runs.
bool waitUntilWritten(const QString& content)
{
    std::unique_lock<std::mutex> lock(writtenMutex);
    // Messages are joined before searching, so the content is found however it was split; false
    // after 60 seconds.
    return writtenChanged.wait_for(
        lock, std::chrono::seconds(60), [&] { return writtenEntries.join(QString()).contains(content); });
}

} // namespace

// A full disk fails one write; once there is room again the log goes on, rather than keeping every later
// entry in memory for good. The child's file-size limit stands in for the full disk, SIGXFSZ ignored so
// that the write reports EFBIG.
TEST_F(Log, WritesAgainOnceAFailedWriteHasRoom)
{
    // 64 bytes already in the file; the child's size limit is set to exactly that, so the first
    // appended byte exceeds it.
    const QByteArray filled(64, 'f');
    {
        QFile file(logPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(filled), filled.size());
    }
    // fork keeps the lowered limit and the message handler in the child only; the child leaves
    // through _exit so the parent's gtest state and statics are not run a second time.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Left at its default, SIGXFSZ would kill the child at the write instead of letting it
        // fail with EFBIG.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit {};
        if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(3);
        // The current limit is saved so that room can be given back later.
        const rlim_t room = limit.rlim_cur;
        limit.rlim_cur = static_cast<rlim_t>(filled.size());
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(3);
        qInstallMessageHandler(recordWritten);
        Logger logger;
        logger.loggerTypeManager() << QStringLiteral("message");
        if (!logger.startWork(logPath()))
            _exit(4);
        logger.log(QStringLiteral("message"), QVariant(QStringLiteral("disk full")), QStringLiteral("f"),
            QStringLiteral("1"));
        // Waiting until "disk full" is handed to the debug output means the failing write was
        // already tried before the limit is raised again.
        if (!waitUntilWritten(QStringLiteral("disk full")))
            _exit(6);
        limit.rlim_cur = room;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(3);
        logger.log(QStringLiteral("message"), QVariant(QStringLiteral("room again")), QStringLiteral("f"),
            QStringLiteral("2"));
        _exit(logger.stopWork() ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    // A nonzero exit code names the step that failed in the child.
    ASSERT_EQ(WEXITSTATUS(status), 0)
        << "3: no limit could be set; 4: no start; 5: no stop; 6: never written";

    const QByteArray written = logBytes();
    // The prefilled bytes stay in front: the log appends to the file and never truncates it.
    EXPECT_TRUE(written.startsWith(filled));
    EXPECT_TRUE(written.contains("\nroom again\n")) << written.toStdString();
}

// What the process writes on its standard error while `run` runs.
QString standardError(const std::function<void()>& run)
{
    // Anything that fails before redirection returns a text the callers' counts will not match.
    QTemporaryFile captured;
    if (!captured.open())
        return QStringLiteral("could not capture standard error");
    // Flushing first keeps earlier buffered output out of the capture; afterwards the saved
    // descriptor restores the real standard error.
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(captured.handle(), STDERR_FILENO);
    run();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    captured.seek(0);
    return QString::fromUtf8(captured.readAll());
}

// Only this user's own regular file of one name becomes the log: a link, symbolic or hard, would send the
// entries to another file (and narrow a hard link's file to this user), and another account's file would
// be written for them. Neither is touched, a FIFO does not hang the start, and the terminal is told once
// why the program goes on without a log.
TEST_F(Log, ALinkAnotherAccountsFileOrAFifoInTheLogsPlaceIsRefused)
{
    const QString victim = folder_.filePath(QStringLiteral("victim"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("victim\n");
    }
    struct Case
    {
        const char* name;
        std::function<bool()> plant;
        QString untouched; // a file that must keep its bytes
    };
    // Each case plants something in the log's place; untouched names the file whose bytes must
    // survive.
    const Case cases[] = {
        { "link", [&] { return QFile::link(victim, logPath()); }, victim },
        { "hard link",
            [&] {
                // QFile::link makes a symbolic link, so the hard link is made with ::link.
                return ::link(QFile::encodeName(victim).constData(), QFile::encodeName(logPath()).constData())
                    == 0;
            },
            victim },
        { "dangling link", [&] { return QFile::link(folder_.filePath(QStringLiteral("none")), logPath()); },
            victim },
        { "fifo", [&] { return ::mkfifo(QFile::encodeName(logPath()).constData(), 0600) == 0; }, victim },
        { "another account's file",
            [&] {
                // Only root can hand a file to another account.
                return ::geteuid() == 0 && QFile::copy(victim, logPath())
                    && ::chown(QFile::encodeName(logPath()).constData(), 65534, 65534) == 0;
            },
            logPath() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case planted.
        QFile::remove(logPath());
        if (!c.plant()) {
            // Only the root-only case may fail to plant; it is skipped when not running as root.
            EXPECT_STREQ(c.name, "another account's file") << "could not plant it";
            continue;
        }
        ::chmod(QFile::encodeName(victim).constData(), 0644);
        Logger logger;
        logger.loggerTypeManager() << QStringList { "message" };
        // Two starts with a log call between them must print the refusal only once.
        const QString said = standardError([&] {
            EXPECT_FALSE(logger.startWork(logPath()));
            logger.log(QStringLiteral("message"), QVariant(QStringLiteral("entry")), QStringLiteral("f"),
                QStringLiteral("1"));
            EXPECT_FALSE(logger.startWork(logPath()));
        });
        EXPECT_EQ(
            said.count(QStringLiteral("no log is written: the log file ") + logPath() + " is refused"), 1)
            << said.toStdString();
        // Following the dangling link would have created its target.
        EXPECT_FALSE(QFile::exists(folder_.filePath(QStringLiteral("none"))));
        QFile file(c.untouched);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("victim\n"));
        struct stat status
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(victim).constData(), &status), 0);
        // Masking with 07777 compares the permission bits along with the setuid, setgid and sticky
        // bits.
        EXPECT_EQ(status.st_mode & 07777, 0644u) << "the victim's mode";
    }
}

TEST_F(Log, StartAndStopStates)
{
    // Stopping a logger that never started fails, and so does starting on a folder that does not
    // exist.
    EXPECT_FALSE(logger_.stopWork());
    EXPECT_FALSE(logger_.startWork(folder_.filePath(QStringLiteral("missing/folder/log"))));

    Logger fresh;
    {
        QFile existing(logPath());
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("kept\n");
    }
    // Starting on an existing file keeps its bytes; "kept\n" is still the whole file at the end
    // because nothing was logged.
    ASSERT_TRUE(fresh.startWork(logPath()));
    // A second start while running fails and creates no file; once stopped, the logger cannot be
    // started again.
    EXPECT_FALSE(fresh.startWork(folder_.filePath(QStringLiteral("other"))));
    EXPECT_FALSE(QFile::exists(folder_.filePath(QStringLiteral("other"))));
    EXPECT_TRUE(fresh.stopWork());
    EXPECT_FALSE(fresh.stopWork());
    EXPECT_FALSE(fresh.startWork(logPath()));
    EXPECT_EQ(logBytes(), "kept\n");
}

TEST_F(Log, OnlyEnabledTypesAreWritten)
{
    Logger logger;
    // Both a single type and a list are accepted, and a type given twice is harmless; type names
    // are compared case-sensitively.
    logger.loggerTypeManager() << QStringLiteral("message") << QStringList { "message", "error" };
    EXPECT_TRUE(logger.loggerTypeManager().contains(QStringLiteral("error")));
    EXPECT_FALSE(logger.loggerTypeManager().contains(QStringLiteral("Message")));

    ASSERT_TRUE(logger.startWork(logPath()));
    // Of the four types logged, only "message" is enabled, so exactly one entry is written.
    for (const char* type : { "function", "Message", "warning", "message" })
        logger.log(QString::fromLatin1(type), QVariant(QStringLiteral("x")), QStringLiteral("f"),
            QStringLiteral("1"));
    ASSERT_TRUE(logger.stopWork());
    const QByteArray written = logBytes();
    EXPECT_EQ(written.count("type:\t"), 1);
    EXPECT_TRUE(written.startsWith("type:\tmessage\n"));
}

TEST(NormalLog, ValueTexts)
{
    // Booleans become 1 and 0; doubles keep six significant digits, so 1234567.0 gives
    // 1.23457e+06; byte arrays are read as UTF-8; lists, maps and an empty QVariant give
    // "unSupportedType".
    const std::pair<QVariant, QString> cases[] = {
        { QVariant(true), "1" },
        { QVariant(false), "0" },
        { QVariant(-42), "-42" },
        { QVariant(42u), "42" },
        { QVariant(qlonglong(-9000000000)), "-9000000000" },
        { QVariant(qulonglong(18000000000u)), "18000000000" },
        { QVariant(3.14159265), "3.14159" },
        { QVariant(0.0000001), "1e-07" },
        { QVariant(1234567.0), "1.23457e+06" },
        { QVariant(QChar(0x4E2D)), QString(QChar(0x4E2D)) },
        { QVariant(QStringLiteral("text")), "text" },
        // A zero byte ends no item.
        { QVariant(QByteArray("ab\0cd", 5)), QString::fromUtf8("ab\0cd", 5) },
        { QVariant(QByteArray("\xE4\xB8\xAD")), QString(QChar(0x4E2D)) },
        { QVariant(QStringList { "a" }), "unSupportedType" },
        { QVariant(QVariantMap { { "a", 1 } }), "unSupportedType" },
        { QVariant(), "unSupportedType" },
    };
    for (const auto& [value, text] : cases) {
        // "disabled" is not enabled, so the entries are only formatted, never written.
        NormalLog entry(QStringLiteral("disabled"), QStringLiteral("f"), 1);
        entry << value;
        EXPECT_EQ(entry.toString(), text) << value.typeName();
    }
    NormalLog entry(QStringLiteral("disabled"), QStringLiteral("f"), 1);
    EXPECT_EQ(entry.toString(), QString());
    // Items are joined with a tab between each pair.
    entry << 1 << "two" << 3.5;
    EXPECT_EQ(entry.toString(), QStringLiteral("1\ttwo\t3.5"));
}

// A page hands over texts of megabytes: an entry keeps the start of each and its length, so that a call
// writes a few kilobytes of log however large what it carried.
TEST(NormalLog, ATextKeepsItsStartAndItsLength)
{
    // Up to 2048 characters a text is kept whole; a longer one keeps its first 2048, an ellipsis,
    // and its full length in characters, e.g. 2049.
    const QString limit(2048, QLatin1Char('a'));
    const QString emoji = QStringLiteral("\U0001F600");
    const struct
    {
        QString text;
        QString kept;
    } cases[] = {
        { limit, limit },
        { limit + QLatin1Char('b'), limit + QStringLiteral("\u2026<2049 chars in all>") },
        // A character outside the basic plane counts as one, and the cut never leaves half of it.
        { limit.left(2047) + emoji, limit.left(2047) + emoji },
        { limit.left(2047) + emoji + emoji,
            limit.left(2047) + emoji + QStringLiteral("\u2026<2049 chars in all>") },
        { limit + emoji, limit + QStringLiteral("\u2026<2049 chars in all>") },
        // What follows a zero character counts too.
        { QStringLiteral("ab") + QChar(0) + QString(3000, QLatin1Char('c')),
            QStringLiteral("ab") + QChar(0) + QString(2045, QLatin1Char('c'))
                + QStringLiteral("\u2026<3003 chars in all>") },
        { QString(30 * 1024 * 1024, QLatin1Char('v')),
            QString(2048, QLatin1Char('v')) + QStringLiteral("\u2026<31457280 chars in all>") },
    };
    for (const auto& c : cases) {
        NormalLog entry(QStringLiteral("disabled"), QStringLiteral("f"), 1);
        entry << c.text;
        EXPECT_EQ(entry.toString(), c.kept) << c.text.size();
        NormalLog bytes(QStringLiteral("disabled"), QStringLiteral("f"), 1);
        // The same text given as UTF-8 bytes is cut and counted in the same way.
        bytes << c.text.toUtf8();
        EXPECT_EQ(bytes.toString(), c.kept) << c.text.size();
    }
    NormalLog several(QStringLiteral("disabled"), QStringLiteral("f"), 1);
    // The tab after "name:" plus the separator tab gives "name:\t\t"; each long item is cut on its
    // own.
    several << QStringLiteral("name:\t") << QString(5000, QLatin1Char('x'))
            << QString(5000, QLatin1Char('y'));
    EXPECT_EQ(several.toString(),
        QStringLiteral("name:\t\t") + QString(2048, QLatin1Char('x'))
            + QStringLiteral("\u2026<5000 chars in all>\t") + QString(2048, QLatin1Char('y'))
            + QStringLiteral("\u2026<5000 chars in all>"));
}

TEST_F(Log, AnEntryWritesItsContentBounded)
{
    ASSERT_TRUE(logger_.startWork(logPath()));
    // 10 MiB is 10485760 characters; the entry keeps 32768 of them, so the whole file stays under
    // 32968 characters.
    logger_.log(QStringLiteral("message"), QVariant(QString(10 * 1024 * 1024, QLatin1Char('z'))),
        QStringLiteral("f"), QStringLiteral("1"));
    ASSERT_TRUE(logger_.stopWork());
    const QString text = QString::fromUtf8(logBytes());
    EXPECT_TRUE(
        text.contains(QString(32768, QLatin1Char('z')) + QStringLiteral("\u2026<10485760 chars in all>\n")));
    EXPECT_LT(text.size(), 32768 + 200);
}

TEST(NormalLog, EntriesReachTheProcessLog)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("launcher_log"));
    // The process-wide Logger from Logger::get(); only "function" is enabled on it here.
    Logger::get()->loggerTypeManager() << QStringLiteral("function");
    ASSERT_TRUE(Logger::get()->startWork(path));
    // The temporary NormalLog is logged when it is destroyed at the end of its statement; the
    // backslashes of its file path are written as given.
    NormalLog(QStringLiteral("function"), QStringLiteral("src\\printer\\print_manager"), 88)
        << "name:\t"
        << "storeops::PrintManager::printOrder" << 5;
    // Its type is not enabled, so it adds no entry to the count.
    NormalLog(QStringLiteral("message"), QStringLiteral("f"), 1) << "not enabled";
    ASSERT_TRUE(Logger::get()->stopWork());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_EQ(written.count("type:\t"), 1);
    EXPECT_TRUE(written.contains(
        "Position:\tsrc\\printer\\print_manager\t88\nname:\t\tstoreops::PrintManager::printOrder\t5\n"));
}
