/*
 * Builds the shared state of the in-process tests once, on the first call to TestProcess::get().
 * That call first sets up the offscreen application, then the working folder, the bus and the log
 * file. ensureTestProcess, LogSection and AgentTest::SetUp all go through get(), so whichever runs
 * first builds it.
 */
#include "support/launcher_test_process.h"

#include <postway/postway.h>
#include <toolbox/config.h>
#include <toolbox/log/logger.h>
#include <toolbox/process.h>

#include <QApplication>
#include <QDir>

#include <zmq.hpp>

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
        // Set before QApplication is made, because the platform plugin is chosen when it is
        // constructed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv. The members below live as long as this
        // static object, so they outlive it.
        application_ = new QApplication(argc_, argv_);
        QDir::temp().mkpath(QStringLiteral("launcher_workdir"));
        QDir::setCurrent(QDir::temp().filePath(QStringLiteral("launcher_workdir")));
        logPath_ = QDir::temp().filePath(QStringLiteral("launcher_log"));
        // The bus gets the address of this object's ZeroMQ context, which lives for the rest of
        // the process.
        PostwayNameSpace::Postway::Init(&context_);
        // Message types are registered before the log's worker starts writing.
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

} // namespace

void ensureTestProcess()
{
    TestProcess::get();
}

// The log path comes first: asking for it starts the process's log.
LogSection::LogSection()
    : testsupport::LogSection(TestProcess::get().logPath())
{
}

void AgentTest::SetUp()
{
    TestProcess::get();
    // Either this process takes the service mutex, or some process already holds it.
    ASSERT_TRUE(toolbox::process::createServiceMutex() || toolbox::process::hasServiceRunning());
    ASSERT_TRUE(agent_.start());
    // Calls go to the fake agent's port.
    toolbox::Config::get()->setClientSendPort(agent_.clientSendPort());
}

} // namespace launcher_test
