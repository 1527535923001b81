// The real Kivra program in a temporary program folder of its own (no agent beside it).
#include <toolbox/process.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

class KivraProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(QFile::copy(QStringLiteral(KIVRA_BIN_DIR "/Kivra"), program()));
    }

    QString program() const { return folder_.filePath(QStringLiteral("Kivra")); }

    void startKivra(QProcess& process, const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(folder_.path());
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program(), arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    bool waitFor(const std::function<bool()>& condition, int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > ms) {
                return false;
            }
            QThread::msleep(50);
        }
        return true;
    }

    QTemporaryDir folder_;
};

TEST_F(KivraProgramTest, WithoutProfileEndsWithOneAndLeavesNothing)
{
    for (const QStringList& arguments : { QStringList {}, QStringList { QStringLiteral("--profile=") },
             QStringList { QStringLiteral("--profile=x7") } }) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        QProcess process;
        startKivra(process, arguments);
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);
        EXPECT_TRUE(QDir(folder_.path()).entryList({ QStringLiteral("kivra_log_*") }, QDir::Files).isEmpty());
        EXPECT_FALSE(toolbox::process::hasKivraAppRunning());
    }
}

TEST_F(KivraProgramTest, SecondInstanceOfAProfileEndsWithOneAndLeavesTheFirstAlone)
{
    const QString log = folder_.filePath(QStringLiteral("kivra_log_7"));
    QProcess first;
    startKivra(first, { QStringLiteral("--profile=7") });
    ASSERT_TRUE(
        waitFor([&] { return QFile::exists(log) && toolbox::process::hasKivraProfileRunning(7); }, 30000));
    EXPECT_FALSE(toolbox::process::hasKivraProfileRunning(8));

    QProcess second;
    startKivra(second, { QStringLiteral("--profile=7") });
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(QFile::exists(log));
    EXPECT_TRUE(toolbox::process::hasKivraProfileRunning(7));

    first.kill();
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_TRUE(waitFor([] { return !toolbox::process::hasKivraProfileRunning(7); }, 5000));
}

} // namespace
