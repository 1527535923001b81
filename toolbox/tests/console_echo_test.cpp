#include "toolbox/log/console_echo.h"
#include "toolbox/log/logger.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct EchoCase
{
    const char* name;
    const char* echoVariable; // KIVRA_LOG_ECHO, or null for unset
    bool debugShown;
};

class ConsoleEcho : public ::testing::TestWithParam<EchoCase>
{
protected:
    // What a program that logs one entry of each kind and one debug message prints on its terminal.
    QByteArray terminalOfProgram(const EchoCase& echo)
    {
        const QString terminal = folder_.filePath(QStringLiteral("terminal"));
        const pid_t child = fork();
        if (child == 0) {
            const int fd
                = ::open(QFile::encodeName(terminal).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || dup2(fd, STDERR_FILENO) < 0)
                _exit(3);
            if (echo.echoVariable)
                setenv("KIVRA_LOG_ECHO", echo.echoVariable, 1);
            else
                unsetenv("KIVRA_LOG_ECHO");
            toolbox::log::setUpConsoleEcho();
            toolbox::log::Logger logger;
            logger.loggerTypeManager() << QStringList { "message", "function", "warning", "error" };
            if (!logger.startWork(folder_.filePath(QStringLiteral("log"))))
                _exit(4);
            logger.log(QStringLiteral("message"), QVariant(QStringLiteral("every detail")), "f", "1");
            logger.log(QStringLiteral("function"), QVariant(QStringLiteral("entered")), "f", "2");
            logger.log(QStringLiteral("warning"), QVariant(QStringLiteral("printer gone")), "f", "3");
            logger.log(QStringLiteral("error"), QVariant(QStringLiteral("no bus")), "f", "4");
            qDebug("library detail");
            _exit(logger.stopWork() ? 0 : 5);
        }
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "3: no terminal; 4: no start; 5: no stop";
        QFile file(terminal);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder_;
};

} // namespace

// A terminal shows the programs' warnings and errors; the whole log and the libraries' debug messages
// only for a developer who asks for them.
TEST_P(ConsoleEcho, TerminalShowsWarningsAndErrors)
{
    ASSERT_TRUE(folder_.isValid());
    const QByteArray terminal = terminalOfProgram(GetParam());
    // One line each, saying where they were logged.
    EXPECT_TRUE(terminal.contains("printer gone (f:3)\n")) << terminal.toStdString();
    EXPECT_TRUE(terminal.contains("no bus (f:4)\n")) << terminal.toStdString();
    EXPECT_EQ(terminal.contains("Position:"), GetParam().debugShown) << terminal.toStdString();
    for (const char* debug : { "every detail", "entered", "library detail" })
        EXPECT_EQ(terminal.contains(debug), GetParam().debugShown) << debug << "\n" << terminal.toStdString();

    QFile log(folder_.filePath(QStringLiteral("log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray written = log.readAll();
    for (const char* entry : { "every detail", "entered", "printer gone", "no bus" })
        EXPECT_TRUE(written.contains(entry)) << "the log file keeps " << entry;
}

INSTANTIATE_TEST_SUITE_P(Echo, ConsoleEcho,
    ::testing::Values(EchoCase { "Default", nullptr, false }, EchoCase { "Asked", "1", true },
        EchoCase { "Off", "0", false }),
    [](const ::testing::TestParamInfo<EchoCase>& info) { return std::string(info.param.name); });

// A library that repeats its words for one cause, from several threads (Qt Multimedia's PulseAudio client
// at each sound, on a machine without a sound server): the terminal says the cause once, in a
// technician's words; other library warnings pass as they are.
TEST(ConsoleEchoCauses, ALibrarysRepeatedMessageShowsAsItsCauseOnce)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString terminal = folder.filePath(QStringLiteral("terminal"));
    const pid_t child = fork();
    if (child == 0) {
        const int fd = ::open(QFile::encodeName(terminal).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, STDERR_FILENO) < 0)
            _exit(3);
        unsetenv("KIVRA_LOG_ECHO");
        toolbox::log::setUpConsoleEcho();
        const auto sound = [] { qWarning("PulseAudioService: pa_context_connect() failed"); };
        sound();
        std::thread(sound).join();
        sound();
        qWarning("printer gone");
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "3: no terminal";
    QFile file(terminal);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_EQ(text.count("no sound server: tones are silent\n"), 1) << text.toStdString();
    EXPECT_FALSE(text.contains("pa_context_connect")) << text.toStdString();
    EXPECT_TRUE(text.contains("printer gone\n")) << text.toStdString();
}
