#include "support/launcher_test_process.h"

#include <postway/postway.h>
#include <toolbox/config.h>
#include <toolbox/log/logger.h>
#include <toolbox/log/normal_log.h>
#include <toolbox/process.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QUuid>

#include <zmq.hpp>

#include <chrono>

namespace launcher_test {

namespace {

class TestProcess
{
public:
    static TestProcess& get()
    {
        static TestProcess process;
        return process;
    }

    QString logPath() const { return logPath_; }

private:
    TestProcess()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application_ = new QApplication(argc_, argv_);
        QDir::temp().mkpath(QStringLiteral("launcher_workdir"));
        QDir::setCurrent(QDir::temp().filePath(QStringLiteral("launcher_workdir")));
        logPath_ = QDir::temp().filePath(QStringLiteral("launcher_log"));
        PostwayNameSpace::Postway::Init(&context_);
        toolbox::log::Logger::get()->loggerTypeManager()
            << QStringLiteral("message") << QStringLiteral("warning") << QStringLiteral("error");
        toolbox::log::Logger::get()->startWork(logPath_);
    }

    int argc_ = 1;
    char name_[16] = "launcher_tests";
    char* argv_[2] = { name_, nullptr };
    QApplication* application_ = nullptr; // lives as long as the process
    zmq::context_t context_ { 1, 1023 };
    QString logPath_;
};

void writeMark(const QString& text)
{
    toolbox::log::NormalLog(QStringLiteral("message"), QStringLiteral("test"), __LINE__) << text;
}

} // namespace

void ensureTestProcess()
{
    TestProcess::get();
}

LogSection::LogSection()
    : begin_(QStringLiteral("mark-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    TestProcess::get();
    writeMark(begin_);
}

QString LogSection::text() const
{
    const QString end = begin_ + QStringLiteral("-end");
    writeMark(end);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        QFile file(TestProcess::get().logPath());
        if (file.open(QIODevice::ReadOnly)) {
            const QString log = QString::fromUtf8(file.readAll());
            const int from = log.indexOf(begin_);
            const int to = log.indexOf(end);
            if (from >= 0 && to > from)
                return log.mid(from + begin_.size(), to - from - begin_.size());
        }
        QThread::msleep(20);
    }
    return QString();
}

void AgentTest::SetUp()
{
    TestProcess::get();
    ASSERT_TRUE(toolbox::process::createServiceMutex() || toolbox::process::hasServiceRunning());
    ASSERT_TRUE(agent_.start());
    toolbox::Config::get()->setClientSendPort(agent_.clientSendPort());
}

} // namespace launcher_test
